// The board diagram: FEN, the 8x8 board and the incrementally kept values.
#pragma once

#include <cstdio>

#include "core/position.h"

// Room for any diagram: the FEN line and the ten lines of the board, each
// with its side column.
constexpr int BOARD_TEXT_SIZE = 2048;

// Writes the diagram into text (size bytes, NUL-terminated, cut when too
// small) and returns its length.
int format_board(char* text, size_t size, const Position& position);

// Writes the diagram to stream; the caller flushes.
void print_board(FILE* stream, const Position& position);
