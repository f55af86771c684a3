// "go perft N" of the UCI dialogue: the bulk count below each root move,
// the last ply counted without a list, asking between counts whether to end.
#include <cinttypes>

#include "core/makemove.h"
#include "core/move_text.h"
#include "core/output.h"
#include "tools/perft.h"

namespace {

// What "go perft" asks between counts whether it is to end early, and how
// many counts are left before it asks again.
bool (*perft_interrupted)();
int32_t counts_before_asking;
bool perft_abandoned;
constexpr int32_t COUNTS_PER_ASK = 1 << 14;  // about a millisecond of counting

// The moves of the position (the last ply, counted from the target sets);
// every COUNTS_PER_ASK calls it asks perft_interrupted, and sets
// perft_abandoned when that says so.
inline uint32_t count_last_ply(Position& position) {
  if (--counts_before_asking <= 0) {
    counts_before_asking = COUNTS_PER_ASK;
    if (perft_interrupted && perft_interrupted()) perft_abandoned = true;
  }
  MoveCounts c = {};
  count_moves(position, c);
  return total_moves(c);
}

// Leaves below a position to `depth` (1 or more), on `buffer` (room for
// the lists of `depth` plies). Two plies above the leaves the count is a
// 32-bit sum (at most MAX_MOVES * MAX_MOVES); above that 64 bits. Once
// perft_abandoned is set, it returns at once.
int64_t count_leaves(Position& position, int depth, MoveEntry* buffer) {
  if (depth <= 1) return count_last_ply(position);
  MoveList list;
  init_move_list(list, buffer, position);
  generate_all(list);
  if (depth == 2) {
    uint32_t leaves = 0;
    for (const MoveEntry* e = list.begin; e != list.end && !perft_abandoned; ++e) {
      make_move(position, e->move);
      leaves += count_last_ply(position);
      unmake_move(position);
    }
    return leaves;
  }
  int64_t leaves = 0;
  for (const MoveEntry* e = list.begin; e != list.end && !perft_abandoned; ++e) {
    make_move(position, e->move);
    leaves += count_leaves(position, depth - 1, list.end);
    unmake_move(position);
  }
  return leaves;
}

}  // namespace

void go_perft(int depth, const Position& position, int notation, bool (*interrupted)()) {
  if (depth < 1 || depth > PERFT_MAX_PLY) return;
  static Position copy;
  copy = position;
  clear_undo_stack(copy);
  MoveList list;
  init_move_list(list, perft_moves, copy);
  generate_all(list);
  perft_interrupted = interrupted;
  perft_abandoned = false;
  counts_before_asking = COUNTS_PER_ASK;
  int64_t total = 0;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    int64_t leaves = 1;
    if (depth > 1) {
      make_move(copy, e->move);
      leaves = count_leaves(copy, depth - 1, list.end);
      unmake_move(copy);
    }
    // An abandoned count prints nothing more: no partial line, no total.
    if (perft_abandoned) return;
    char text[6];
    move_to_text(text, e->move, copy, notation);
    if (text[4] == ' ') text[4] = 0;
    send_formatted("%s: %" PRId64 "\n", text, leaves);
    total += leaves;
  }
  send_formatted("\nNodes searched: %" PRId64 "\n", total);
}
