// The searches: root with iterative deepening, principal-variation and
// null-window search, quiescence, node-entry checks and the statistics report.
#pragma once

#include <cstdint>

#include "search/engine.h"
#include "search/tt.h"

// Deepest iteration of the root.
constexpr int MAX_DEPTH = 62;
// Passed as stand_pat when the caller has no static evaluation at hand.
constexpr int32_t NO_STAND_PAT = INT32_MIN;
// A completed iteration whose best line scores at least this reports a mate.
constexpr int32_t MATE_REPORT_BOUND = MATE_THRESHOLD + 1;

static_assert(MATE_VALUE - MATE_THRESHOLD == MAX_PLY,
              "every mate score within the ply records counts as a mate");

// Late-move reductions indexed [depth][move number], both capped at 63.
extern int32_t reduction_pv[64][64];
extern int32_t reduction_nw[64][64];
// Fills both tables; the results are the same on every floating-point unit.
void build_reduction_tables();

// Runs one "go": searches engine.position and writes the info lines and
// exactly one "bestmove" (for infinite/ponder searches after stop/ponderhit).
// Returns with stop set and the position as it was.
void search_root(Engine& engine);

// Moves made by the running (or last) search of the main engine, its
// helper threads included: what "info nodes" reports.
uint64_t search_nodes(const Engine& engine);

// Nodes per second of the running search, over its time since the start
// (pondering included).
double search_nps(const Engine& engine);

// The seven "info string" lines of the search counters.
void print_statistics(Engine& engine);

// Periodic progress line, written from the node-entry checks.
void print_search_info(Engine& engine);

// The clock is read every 1024 moves: a tiny clock must be answered in a
// few milliseconds even while the nodes are slow (a table still being paged
// in, a loaded machine), and a clock read costs far less than 1024 nodes.
// Standard input is looked at whenever that reading shows a millisecond has
// passed since the last look, so "stop", "isready" and "ponderhit" are
// answered within about a millisecond whatever the speed of the search.
constexpr uint64_t TIME_CHECK_MASK = 0x3ff;
// Helper threads look at the order to stop every 16 moves: with more
// threads than processors each runs only now and then, and the search can
// answer only once every one of them has run far enough to see the order.
constexpr uint64_t HELPER_CHECK_MASK = 0xf;
// The progress line is written every 524288 moves.
constexpr uint64_t INFO_LINE_MASK = 0x7ffff;

// The part of the node-entry checks that runs at those intervals.
void node_checks_periodic(Engine& engine);

// Called first by every search node; true when the node must return at once
// (stop set by a command, the clock or the node limit).
inline bool node_checks(Engine& engine) {
  const uint64_t n = engine.stats.node_count;
  if ((n & (engine.thread_index ? HELPER_CHECK_MASK : TIME_CHECK_MASK)) == 0)
    node_checks_periodic(engine);
  if (n >= engine.node_limit && !engine.limits.stop) {
    engine.limits.stop = 1;
    engine.node_limit_reached = 1;
  }
  return engine.limits.stop != 0;
}

// Run by every node after its checks: the iteration's deepest ply so far.
inline void note_ply(Engine& engine, int ply) {
  if (ply > engine.seldepth) engine.seldepth = ply;
}

// Fifty-move rule (clock above 99) or the third occurrence of the position
// within the reversible plies, game history included. The searches still
// score a checkmate on the hundredth ply as a mate.
inline bool is_draw_by_rule(const Position& position) {
  const int h = position.halfmove_clock;
  if (h < 4) return false;
  if (h > 99) return true;
  // Records below the bottom of the undo stack are gone; never read past it.
  const int reach = h < position.undo_count ? h : position.undo_count;
  const uint64_t key = position.key;
  int seen = 0;
  for (int back = 2; back <= reach; back += 2)
    if (position.undo[position.undo_count - back].key == key && ++seen == 2) return true;
  return false;
}

// stand_pat is the caller's static evaluation with the same window, or
// NO_STAND_PAT.
int32_t quiescence(Engine& engine, int32_t alpha, int32_t beta, int ply, int32_t stand_pat);
int32_t search_pv(Engine& engine, int32_t alpha, int32_t beta, int ply, int depth);
// Searches the window (beta - 1, beta).
int32_t search_null_window(Engine& engine, int32_t beta, int ply, int depth);
