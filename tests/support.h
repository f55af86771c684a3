// Helpers shared by the tests. The start-up tables are filled once, before
// the first test, by support.cpp.
#pragma once

#include <vector>

#include "core/position.h"

// The position's legal moves in generation order.
std::vector<Move> legal_moves(Position& position);
