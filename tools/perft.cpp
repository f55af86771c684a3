// Perft with per-kind counters, divide, and the move and speed tables.
#include "tools/perft.h"

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cinttypes>

#include "core/makemove.h"
#include "core/move_text.h"
#include "search/timeman.h"
#include "tools/board.h"

PerftPly perft_plies[PERFT_MAX_PLY];

MoveEntry perft_moves[PERFT_MOVE_BUFFER_SIZE];

namespace {

// Room for the root moves of divide, whose per-move reports reuse ply 0.
constexpr int DIVIDE_BUFFER_SIZE = 4096;

const char TABLE_RULE[] =
    " ==============================================================================\n";

// The walk reads the clock around every generation, make and unmake, tens
// of millions of times per second, so it reads a copy of now_ms() that a
// 1 ms interval timer refreshes instead of the system clock. Differences of
// readings are whole milliseconds of real time as with now_ms() itself.
volatile sig_atomic_t tick_ms;

void refresh_tick(int) { tick_ms = now_ms(); }

// The fence keeps the compiler from moving the timed work across a reading.
inline int32_t walk_clock_ms() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int32_t ms = tick_ms;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return ms;
}

// Keeps tick_ms current until stop_tick_clock. The handler stays installed;
// it only ever runs while the timer is armed.
void start_tick_clock() {
  static bool handler_installed = false;
  if (!handler_installed) {
    struct sigaction action = {};
    action.sa_handler = refresh_tick;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    handler_installed = true;
  }
  tick_ms = now_ms();
  itimerval timer = {};
  timer.it_interval.tv_usec = 1000;
  timer.it_value.tv_usec = 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void stop_tick_clock() {
  itimerval timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// Elapsed milliseconds between two readings of the wrapping 32-bit clock.
inline int64_t elapsed(int32_t from, int32_t to) {
  return (int32_t)((uint32_t)to - (uint32_t)from);
}

// Millions of moves per second, or a plain mark when no time was measured.
void print_speed(FILE* stream, int64_t moves, int64_t ms) {
  if (ms > 0)
    fprintf(stream, " %9.2f", (double)moves / ((double)ms * 1000.0));
  else
    fprintf(stream, " %9s", "-");
}

// The walk of perft_timed below ply, counting into the ply records.
void walk(int depth, int ply, Position& position, FILE* stream) {
  PerftPly& record = perft_plies[ply];
  MoveList& list = record.list;
  MoveEntry* buffer = ply == 0 ? perft_moves : perft_plies[ply - 1].list.end;

  const int32_t t1 = walk_clock_ms();
  init_move_list(list, buffer, position);
  generate_all(list);
  const int32_t t2 = walk_clock_ms();
  record.movegen_ms += elapsed(t1, t2);

  const int ep_square = position.ep_square;
  if (depth <= 1 && ply > 0) {
    // The last ply is only counted: one tight pass over the list.
    int64_t castles = 0, captures = 0, promotions = 0, en_passant = 0;
    for (const MoveEntry* e = list.begin; e != list.end; ++e) {
      const Move m = e->move;
      if (is_castling(m))
        castles++;
      else if (move_promotion(m))
        promotions++;
      else if (move_captured(m))
        captures++;
      else if (move_to(m) == ep_square && move_piece(m) == PAWN)
        en_passant++;
    }
    const int64_t n = list.end - list.begin;
    record.all += n;
    record.castles += castles;
    record.captures += captures;
    record.promotions += promotions;
    record.en_passant += en_passant;
    record.quiet += n - castles - captures - promotions - en_passant;
    return;
  }
  const int notation = position.castle_notation;
  for (MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    int32_t root_start = 0;
    if (ply == 0) {
      fputs("   ", stream);
      print_move(stream, m, position, notation);
      root_start = walk_clock_ms();
    }
    if (depth > 1) {
      const int32_t t = walk_clock_ms();
      make_move(position, m);
      record.setmove_ms += elapsed(t, walk_clock_ms());
    }

    record.all += 1;
    if (is_castling(m)) {
      record.castles += 1;
    } else if (move_captured(m) || move_promotion(m)) {
      if (move_promotion(m))
        record.promotions += 1;
      else
        record.captures += 1;
    } else if (move_piece(m) == PAWN && move_to(m) == ep_square) {
      record.en_passant += 1;
    } else {
      record.quiet += 1;
    }

    if (depth > 1) {
      if (position.in_check) record.checks += 1;
      walk(depth - 1, ply + 1, position, stream);
      const int32_t t = walk_clock_ms();
      unmake_move(position);
      record.setmove_ms += elapsed(t, walk_clock_ms());
    }
    if (ply == 0) fprintf(stream, "(%" PRId64 " ms)\n", elapsed(root_start, walk_clock_ms()));
  }
}

}  // namespace

void clear_perft_counters() {
  for (PerftPly& r : perft_plies) {
    r.all = r.quiet = r.captures = r.promotions = r.castles = r.en_passant = r.checks = 0;
    r.movegen_ms = r.setmove_ms = 0;
  }
}

void perft_timed(int depth, int ply, Position& position, FILE* stream) {
  if (depth <= 0 || ply + depth > PERFT_MAX_PLY) return;
  start_tick_clock();
  walk(depth, ply, position, stream);
  stop_tick_clock();
}

void print_perft_tables(FILE* stream, int depth, const char* gap) {
  fputs("\n", stream);
  fputs(TABLE_RULE, stream);
  fprintf(stream, " %1s %9s %9s %9s %9s %9s %9s %9s\n\n", "D", "All", "Qsc", "Cap", "Pmt", "0-0",
          "E.P", "Chk");
  int64_t moves = 0;
  int64_t movegen_ms = 0;
  int64_t setmove_ms = 0;
  for (int j = 1; j <= depth; j++) {
    const PerftPly& r = perft_plies[j - 1];
    fprintf(stream,
            " %1d %9" PRId64 " %9" PRId64 " %9" PRId64 " %9" PRId64 " %9" PRId64 " %9" PRId64
            " %9" PRId64 "\n",
            j, r.all, r.quiet, r.captures, r.promotions, r.castles, r.en_passant, r.checks);
    moves += r.all;
    movegen_ms += r.movegen_ms;
    setmove_ms += r.setmove_ms;
  }
  fputs(gap, stream);
  fprintf(stream, " %1s %12s %12s %12s %12s %12s\n\n", "D", "MoveGen (ms)", "SetMove (ms)",
          "Total (ms)", "MMPS (MGen)", "MMPS (Total)");
  fprintf(stream, " %1d %12" PRId64 " %12" PRId64 " %12" PRId64, depth, movegen_ms, setmove_ms,
          movegen_ms + setmove_ms);
  print_speed(stream, moves, movegen_ms);
  print_speed(stream, moves, movegen_ms + setmove_ms);
  fputs("\n", stream);
  fputs(TABLE_RULE, stream);
}

// Depths above PERFT_MAX_PLY would need more ply records than there are;
// depths of 0 or below walk nothing and print the empty tables.
void perft_report(int depth, Position& position) {
  if (depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    return;
  }
  clear_perft_counters();
  fputs("\n", stdout);
  print_board(stdout, position);
  fputs("\n", stdout);
  perft_timed(depth, 0, position, stdout);
  print_perft_tables(stdout, depth, "\n\n");
  fflush(stdout);
}

void divide(int depth, Position& position) {
  if (depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    return;
  }
  static MoveEntry root_moves[DIVIDE_BUFFER_SIZE];
  MoveList list;
  init_move_list(list, root_moves, position);
  generate_all(list);
  const int notation = position.castle_notation;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    make_move(position, e->move);
    print_move(stdout, e->move, position, notation);
    fputs("\n\n", stdout);
    perft_report(depth - 1, position);
    unmake_move(position);
  }
}
