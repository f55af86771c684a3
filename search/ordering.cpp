// STUB
#include "search/ordering.h"
void score_moves(MoveList&, const Move*, const Move*) {}
Move pick_next_move(MoveList&) { return 0; }
