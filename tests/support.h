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
// velmor32 announces a smaller Hash maximum.
extern const char* const IDENTIFICATION;
extern const char* const IDENTIFICATION32;

// The identification block of the program at `path` (VELMOR64_PATH or
// VELMOR32_PATH).
const char* identification_of(const std::string& path);
