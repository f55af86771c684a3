// Moves as text: coordinate notation with promotion letter, the castling
// words, and king-takes-rook castling.
#pragma once

#include <cstdio>

#include "core/position.h"
#include "core/types.h"

// Writes five characters and a zero into out (at least 6 bytes): from, to,
// then the promotion letter or a space. `notation` is a FenDialect; castling
// is written as the king's move to g/c with 0 and 1 and as king takes rook
// with 2, and always as king takes rook when the king does not start on
// e1/e8.
void move_to_text(char* out, Move move, const Position& position, int notation);

// move_to_text, then the five characters to `stream` (no line feed).
void print_move(FILE* stream, Move move, const Position& position, int notation);

// The move word for one token of text, or NO_MOVE_PARSED. Trusts the text
// to be legal beyond the owner of the from and to squares.
Move text_to_move(const char* text, const Position& position);

// text_to_move, accepted only when the word equals one of the position's
// legal moves; anything else gives NO_MOVE_PARSED. Every command that plays
// outside text goes through this filter.
Move text_to_legal_move(const char* text, Position& position);
