// The table of the "eval" command: the static evaluation term by term.
#pragma once

#include <cstddef>

#include "core/position.h"

// Writes into text (size bytes, NUL-terminated, cut when too small) one row
// per term the evaluation computed, with white's part, black's part (each
// from its own side's view) and their difference, then the total from
// white's view and the static evaluation for the side to move. Returns the
// length written.
int format_evaluation(char* text, size_t size, const Position& position);
