// FEN text: reading into a Position and writing one back.
#pragma once

#include "core/position.h"

// Sets `position` from FEN text (which may continue after the six fields).
// Returns 1 and the index of the first byte after the move-number field in
// *stop_index, or 0 when the text cannot be read; the position is then only
// partly set up and must not be used, and *reason (when given) is a short
// description of the fault ("white has no king"). A FEN that ends after
// the en-passant field (nothing but blanks after it, or the word "moves")
// has halfmove clock 0 and move number 1, and *stop_index is the end of
// that field.
int read_fen(Position& position, const char* text, int* stop_index,
             const char** reason = nullptr);

// Longest text write_fen can produce, terminating zero included.
constexpr int FEN_BUFFER_SIZE = 128;

// Writes the position as zero-terminated FEN text into buffer (at least
// FEN_BUFFER_SIZE bytes); castling rights are written in the notation they
// were read in. Returns the count of bytes written, the zero included.
int write_fen(const Position& position, char* buffer);
