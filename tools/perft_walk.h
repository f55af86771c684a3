// The perft walk: the counting of each ply's moves by kind into the ply
// records, timed by a millisecond tick, with the table of counts where one
// is configured. The report, divide and suite modes run it from ply 0
// through perft_timed (tools/perft.h); the threads run it below their root
// moves (tools/perft_threads.cpp); "go perft" counts the leaves alone
// (count_leaves).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"
#include "tools/perft.h"

// The walk reads the clock around every generation, make and unmake, tens
// of millions of times per second, so it reads a copy of now_ms() that a
// 1 ms ticker (core/platform.h) refreshes instead of the system clock. Differences of
// readings are whole milliseconds of real time as with now_ms() itself.
// Every thread of a walk reads the same copy.
extern std::atomic<int32_t> tick_ms;

// The tick; the fence keeps the compiler from moving the timed work across
// a reading.
inline int32_t walk_clock_ms() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int32_t ms = tick_ms.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return ms;
}

// Keeps tick_ms current until stop_tick_clock.
void start_tick_clock();
void stop_tick_clock();

// Elapsed milliseconds between two readings of the wrapping 32-bit clock.
inline int32_t walk_elapsed(int32_t from, int32_t to) {
  return (int32_t)((uint32_t)to - (uint32_t)from);
}

// Adds the move's kind to a record of counters (a PerftPly, or the 32-bit
// sums of one node's moves).
template <typename Counts>
inline void count_kind(Counts& record, Move m, Square ep_square) {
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
}

// Adds the seven counters of a record (a PerftPly, or 32-bit sums) to a
// ply record; its times stay as they are.
template <typename Counts>
inline void add_counts(PerftPly& record, const Counts& from) {
  record.all += from.all;
  record.quiet += from.quiet;
  record.captures += from.captures;
  record.promotions += from.promotions;
  record.castles += from.castles;
  record.en_passant += from.en_passant;
  record.checks += from.checks;
}

// Makes m, timing it into the record.
inline void timed_make(PerftPly& record, Position& position, Move m) {
  const int32_t t = walk_clock_ms();
  make_move(position, m);
  record.setmove_ms += walk_elapsed(t, walk_clock_ms());
}

// Takes the last move back, timing it into the record.
inline void timed_unmake(PerftPly& record, Position& position) {
  const int32_t t = walk_clock_ms();
  unmake_move(position);
  record.setmove_ms += walk_elapsed(t, walk_clock_ms());
}

// Clears the nine counters of PERFT_MAX_PLY ply records.
void clear_counters(PerftPly* plies);

// What one thread counts into: its ply records, its move buffer, and the
// table (or none) with the castling part of the keys.
struct Walker {
  PerftPly* plies;
  MoveEntry* moves;
  bool use_table;
  uint64_t castle_key;
};

// The walk below ply to `depth`, counting into the walker's ply records; at
// ply 0 it writes the root lines to stream. Runs the code compiled for this
// processor (portable, popcnt or PEXT).
void run_walk(Walker& w, int depth, int ply, Position& position, FILE* stream);

// Numbers of moves by the kinds the perft tables tell apart: castling,
// promotions (capturing or not), other captures, en-passant captures, and
// the rest.
struct MoveCounts {
  uint32_t quiet;
  uint32_t captures;
  uint32_t promotions;
  uint32_t castles;
  uint32_t en_passant;
};

// The moves generate_all gives in `position`, by kind, counted as the walk
// counts its last ply: from the node's masks and target sets, without a list.
MoveCounts count_position_moves(const Position& position);

// What a walk that counts leaves alone asks now and then whether it is to
// end early: `interrupted` once about every `per_ask` counted positions
// (`countdown` is how many are left before the next question). Once it has
// said yes, `abandoned` is set and the walk returns at once.
struct WalkInterrupt {
  bool (*interrupted)();
  int32_t countdown;
  int32_t per_ask;
  bool abandoned;
};

// The number of leaves of the walk of `depth` below `position` (1 for depth
// 0 or below), counted without the kind columns, timing or table; the last
// ply is counted without being made. `interrupt` may be null.
int64_t count_leaves(const Position& position, int depth, WalkInterrupt* interrupt);
