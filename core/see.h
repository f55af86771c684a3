// Static exchange evaluation of a move on its destination square.
#pragma once

#include "core/position.h"

// Material the side to move wins (or loses, when negative) by `move` if both
// sides go on capturing on its destination with their least valuable piece.
int32_t see(Move move, const Position& position);
