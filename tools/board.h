// The board diagram: FEN, the 8x8 board and the incrementally kept values.
#pragma once

#include <cstdio>

#include "core/position.h"

// Writes the diagram to stream; the caller flushes.
void print_board(FILE* stream, const Position& position);
