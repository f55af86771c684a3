// The perft walk, compiled once per processor kind: the last ply counted
// from target sets without a list, the ply above it summed in 32-bit
// counters, and the table of counts consulted from two plies up.
#include "tools/perft_walk.h"

#include <cinttypes>

#include "core/bitboard.h"
#include "core/memory.h"
#include "core/platform.h"
#include "search/timeman.h"
#include "core/move_text.h"
#include "tools/perft_table.h"

std::atomic<int32_t> tick_ms;

namespace {

void refresh_tick() { tick_ms.store(now_ms(), std::memory_order_relaxed); }

// The 32-bit sums of one node's moves by kind, and of the moves of all
// their replies: a node two plies above the leaves has at most
// MAX_MOVES * MAX_MOVES leaves, far below 2^32. Adding them to the 64-bit
// ply records once per node instead of once per move spares the 32-bit
// program its pairs of 32-bit additions (and the stalls of reloading their
// two halves as one 64-bit value).
struct NodeSums {
  uint32_t all, quiet, captures, promotions, castles, en_passant, checks;
};

// The moves of a node two plies above the leaves (in `list`, generated),
// each made and its replies counted by kind: the node's moves go to
// `record`, the replies to `leaves`, each once.
inline __attribute__((always_inline)) void walk_last_two_plies(PerftPly& record,
                                                               PerftPly& leaves,
                                                               Position& position,
                                                               const MoveList& list) {
  NodeSums moves = {};
  MoveCounts replies = {};
  int32_t setmove_ms = 0;
  int32_t movegen_ms = 0;
  const Square ep_square = position.ep_square;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    const int32_t t0 = walk_clock_ms();
    make_move(position, m);
    const int32_t t1 = walk_clock_ms();
    count_kind(moves, m, ep_square);
    moves.checks += position.in_check ? 1 : 0;
    count_moves(position, replies);
    const int32_t t2 = walk_clock_ms();
    unmake_move(position);
    const int32_t t3 = walk_clock_ms();
    setmove_ms += walk_elapsed(t0, t1) + walk_elapsed(t2, t3);
    movegen_ms += walk_elapsed(t1, t2);
  }
  add_counts(record, moves);
  record.setmove_ms += setmove_ms;
  const NodeSums below = {total_moves(replies), replies.quiet, replies.captures,
                          replies.promotions, replies.castles, replies.en_passant, 0};
  add_counts(leaves, below);
  leaves.movegen_ms += movegen_ms;
}

template <int KIND>
void walk(Walker& w, int depth, int ply, Position& position, FILE* stream);

// The walk below ply, counting into the walker's ply records; at ply 0 it
// writes the root lines. Compiled once per processor kind (walk<KIND>).
template <int KIND>
inline __attribute__((always_inline)) void walk_body(Walker& w, int depth, int ply,
                                                     Position& position, FILE* stream) {
  PerftPly& record = w.plies[ply];
  if (depth <= 1 && ply > 0) {
    // The last ply is only counted, from the target sets, without a list.
    const int32_t t = walk_clock_ms();
    MoveCounts counts = {};
    count_moves(position, counts);
    record.movegen_ms += walk_elapsed(t, walk_clock_ms());
    record.all += total_moves(counts);
    record.quiet += counts.quiet;
    record.captures += counts.captures;
    record.promotions += counts.promotions;
    record.castles += counts.castles;
    record.en_passant += counts.en_passant;
    return;
  }

  // A position walked before at this depth adds its stored counts.
  const bool use_table = w.use_table && ply > 0 && depth >= TABLE_MIN_DEPTH;
  uint64_t key = 0;
  PlyCounts saved[PERFT_MAX_PLY];
  if (use_table) {
    const int32_t t = walk_clock_ms();
    key = table_key(position, depth, w.castle_key);
    const bool hit = table_probe(key, depth, w.plies + ply);
    record.movegen_ms += walk_elapsed(t, walk_clock_ms());
    if (hit) return;
    save_counts(w.plies + ply, depth, saved);
  }

  MoveList& list = record.list;
  MoveEntry* buffer = ply == 0 ? w.moves : w.plies[ply - 1].list.end;
  const int32_t t1 = walk_clock_ms();
  init_move_list(list, buffer, position);
  generate_all(list);
  const int32_t t2 = walk_clock_ms();
  record.movegen_ms += walk_elapsed(t1, t2);

  if (depth == 2 && ply > 0) {
    walk_last_two_plies(record, w.plies[ply + 1], position, list);
  } else {
    const int ep_square = position.ep_square;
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
        timed_make(record, position, m);
        if (use_table && depth > TABLE_MIN_DEPTH)
          prefetch_line(table_entry(table_key(position, depth - 1, w.castle_key)));
      }
      count_kind(record, m, ep_square);
      if (depth > 1) {
        if (position.in_check) record.checks += 1;
        walk<KIND>(w, depth - 1, ply + 1, position, stream);
        timed_unmake(record, position);
      }
      if (ply == 0)
        fprintf(stream, "(%" PRId64 " ms)\n", (int64_t)walk_elapsed(root_start, walk_clock_ms()));
    }
  }

  if (use_table) {
    const int32_t t = walk_clock_ms();
    table_store(key, depth, w.plies + ply, saved);
    record.movegen_ms += walk_elapsed(t, walk_clock_ms());
  }
}

template <>
void walk<CODE_PORTABLE>(Walker& w, int depth, int ply, Position& position, FILE* stream) {
  walk_body<CODE_PORTABLE>(w, depth, ply, position, stream);
}
template <>
TARGET_POPCNT void walk<CODE_POPCNT>(Walker& w, int depth, int ply, Position& position,
                                     FILE* stream) {
  walk_body<CODE_POPCNT>(w, depth, ply, position, stream);
}
template <>
TARGET_BMI2 void walk<CODE_BMI2>(Walker& w, int depth, int ply, Position& position,
                                 FILE* stream) {
  walk_body<CODE_BMI2>(w, depth, ply, position, stream);
}

}  // namespace

void start_tick_clock() { start_ticker(refresh_tick); }

void stop_tick_clock() { stop_ticker(); }

void clear_counters(PerftPly* plies) {
  for (int p = 0; p < PERFT_MAX_PLY; p++) {
    PerftPly& r = plies[p];
    r.all = r.quiet = r.captures = r.promotions = r.castles = r.en_passant = r.checks = 0;
    r.movegen_ms = r.setmove_ms = 0;
  }
}

void run_walk(Walker& w, int depth, int ply, Position& position, FILE* stream) {
  switch (code_kind()) {
    case CODE_BMI2:
      walk<CODE_BMI2>(w, depth, ply, position, stream);
      break;
    case CODE_POPCNT:
      walk<CODE_POPCNT>(w, depth, ply, position, stream);
      break;
    default:
      walk<CODE_PORTABLE>(w, depth, ply, position, stream);
  }
}
