// Static exchange evaluation of a move on its destination square.
#pragma once

#include "core/position.h"

// Material the side to move wins (or loses, when negative) by `move` if both
// sides go on capturing on its destination with their least valuable piece,
// each free to stop. Reads only the move's to and from squares: a promotion
// counts as a pawn, an en-passant capture as taking nothing. Attack sets are
// taken on the unchanged occupancy; sliders behind a vacated square join the
// exchange through both lines of their kind through that square.
int32_t see(Move move, const Position& position);
