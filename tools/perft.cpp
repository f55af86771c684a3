// The perft report and divide modes: the walk from ply 0 (plain, or on the
// threads and table perft_configure set up), then the move and speed tables.
// The walk itself is in tools/perft_walk.cpp, the table of counts in
// tools/perft_table.cpp, the threads in tools/perft_threads.cpp and the
// bulk count of "go perft" in tools/go_perft.cpp.
#include "tools/perft.h"

#include <cinttypes>
#include <cstring>

#include "core/makemove.h"
#include "core/move_text.h"
#include "tools/board.h"
#include "tools/perft_threads.h"
#include "tools/perft_walk.h"

PerftPly perft_plies[PERFT_MAX_PLY];

MoveEntry perft_moves[PERFT_MOVE_BUFFER_SIZE];

namespace {

// Room for the root moves of divide, whose per-move reports reuse ply 0.
constexpr int DIVIDE_BUFFER_SIZE = 4096;

const char TABLE_RULE[] =
    " ==============================================================================\n";

// Millions of moves per second, or a plain mark when no time was measured.
void print_speed(FILE* stream, int64_t moves, int64_t ms) {
  if (ms > 0)
    fprintf(stream, " %9.2f", (double)moves / ((double)ms * 1000.0));
  else
    fprintf(stream, " %9s", "-");
}

}  // namespace

void clear_perft_counters() { clear_counters(perft_plies); }

void perft_timed(int depth, int ply, Position& position, FILE* stream) {
  if (depth <= 0 || ply + depth > PERFT_MAX_PLY) return;
  start_tick_clock();
  if (ply == 0 && perft_threads_configured()) {
    threaded_walk(depth, position, stream);
  } else {
    Walker w = {perft_plies, perft_moves, false, 0};
    run_walk(w, depth, ply, position, stream);
  }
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
bool perft_report(int depth, Position& position) {
  if (depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    return false;
  }
  clear_perft_counters();
  fputs("\n", stdout);
  print_board(stdout, position);
  fputs("\n", stdout);
  perft_timed(depth, 0, position, stdout);
  print_perft_tables(stdout, depth, "\n\n");
  fflush(stdout);
  return true;
}

int64_t perft_leaves(int depth) { return depth >= 1 ? perft_plies[depth - 1].all : 1; }

bool perft_mode(int depth, Position& position) {
  if (!perft_report(depth, position)) return false;
  printf("\nNodes searched: %" PRId64 "\n", perft_leaves(depth));
  return true;
}

bool divide(int depth, Position& position) {
  if (depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    return false;
  }
  static MoveEntry root_moves[DIVIDE_BUFFER_SIZE];
  static int64_t root_counts[DIVIDE_BUFFER_SIZE];
  MoveList list;
  init_move_list(list, root_moves, position);
  generate_all(list);
  const int notation = position.castle_notation;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    make_move(position, e->move);
    print_move(stdout, e->move, position, notation);
    fputs("\n\n", stdout);
    perft_report(depth - 1, position);
    root_counts[e - list.begin] = perft_leaves(depth - 1);
    unmake_move(position);
  }
  // The root moves with their counts, the form perft-debugging tools
  // compare between programs.
  fputs("\n", stdout);
  int64_t total = 0;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    char text[8];
    move_to_text(text, e->move, position, notation);
    for (char* end = text + strlen(text); end > text && end[-1] == ' ';) *--end = 0;
    const int64_t count = root_counts[e - list.begin];
    printf("%s: %" PRId64 "\n", text, count);
    total += count;
  }
  printf("\nNodes searched: %" PRId64 "\n", total);
  fflush(stdout);
  return true;
}
