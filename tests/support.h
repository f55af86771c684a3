// Helpers shared by the tests. The start-up tables are filled once, before
// the first test, by support.cpp.
#pragma once

#include <string>
#include <vector>

#include "core/position.h"

// The position's legal moves in generation order.
std::vector<Move> legal_moves(Position& position);

// The FEN fields of every line of the public perft suite.
std::vector<std::string> suite_fens();

// What the programs answer to "uci": identification, options, "uciok".
extern const char* const IDENTIFICATION;
