// "go perft N" of the UCI dialogue: the count of the leaves alone below
// each root move, asking now and then whether to end.
#include <cinttypes>

#include "core/makemove.h"
#include "core/move_text.h"
#include "core/output.h"
#include "tools/perft.h"
#include "tools/perft_walk.h"

namespace {

constexpr int32_t COUNTS_PER_ASK = 1 << 14;  // about a millisecond of counting

}  // namespace

void go_perft(int depth, const Position& position, int notation, bool (*interrupted)()) {
  if (depth < 1 || depth > PERFT_MAX_PLY) return;
  static Position copy;
  copy = position;
  clear_undo_stack(copy);
  MoveList list;
  init_move_list(list, perft_moves, copy);
  generate_all(list);
  WalkInterrupt ask = {interrupted, COUNTS_PER_ASK, COUNTS_PER_ASK, false};
  int64_t total = 0;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    int64_t leaves = 1;
    if (depth > 1) {
      make_move(copy, e->move);
      leaves = count_leaves(copy, depth - 1, interrupted ? &ask : nullptr);
      unmake_move(copy);
    }
    // An abandoned count prints nothing more: no partial line, no total.
    if (ask.abandoned) return;
    char text[6];
    move_to_text(text, e->move, copy, notation);
    if (text[4] == ' ') text[4] = 0;
    send_formatted("%s: %" PRId64 "\n", text, leaves);
    total += leaves;
  }
  send_formatted("\nNodes searched: %" PRId64 "\n", total);
}
