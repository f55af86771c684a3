// The perft table of counts: for a position and a remaining depth, the
// counters of the plies below it, shared by the threads of a walk without
// locks. Filled and read by the walk (tools/perft_walk.cpp); allocated and
// sized by perft_configure (tools/perft_threads.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/position.h"
#include "tools/perft.h"

// An entry holds, for one position and remaining depth d, the counters of
// the d plies below it: per ply All, Cap, Pmt, 0-0, E.P and, but for the
// last ply (never made, so never a check), Chk; Qsc is All less the others.
// Counts are 32-bit words; a subtree with a larger count is not stored. An
// entry of depth d takes 6d + 1 words, two of them the check word pair, so
// it spans one or more 64-byte lines from the line its key selects; entries
// may overlap, and a later store simply spoils what it overlaps.
//
// Threads read and write entries without locks, word by word. The check
// pair is the key mixed with every data word, so an entry torn by two
// stores at once, or half overwritten by a neighbour, fails the check and
// counts as absent.
constexpr int TABLE_LINE_WORDS = 16;
constexpr int TABLE_MIN_DEPTH = 2;  // a last ply is counted faster than looked up
constexpr int entry_words(int depth) { return 6 * depth + 1; }
constexpr int TABLE_SPAN_LINES =
    (entry_words(PERFT_MAX_PLY) + TABLE_LINE_WORDS - 1) / TABLE_LINE_WORDS;

struct PerftTable {
  uint32_t* words;      // (lines + TABLE_SPAN_LINES) lines of 16 words
  uint64_t lines;       // a power of two
  uint64_t line_mask;   // one less than the lines the current walk uses
  int megabytes;
  bool huge;            // from allocate_on_huge_pages, else from calloc
};

// The table; words is null when there is none.
extern PerftTable perft_table;

// Keys for what the position key leaves out or shares: which square is the
// en-passant square (the position key has one key for any of them), the
// remaining depth, and the castling rook and king squares.
extern uint64_t table_ep_keys[65];
extern uint64_t table_depth_keys[PERFT_MAX_PLY + 1];

// The part of the table key that a walk's positions share: the castling
// squares, which no move changes.
uint64_t castle_squares_key(const Position& p);

// Key of a position (its position key and en-passant square) at a
// remaining depth; castle_key from castle_squares_key.
inline uint64_t table_key(uint64_t position_key, int ep_square, int depth, uint64_t castle_key) {
  return position_key ^ table_ep_keys[ep_square] ^ table_depth_keys[depth] ^ castle_key;
}

// The first word of the entry a key selects.
inline uint32_t* table_entry(uint64_t key) {
  return perft_table.words + (size_t)((key >> 20) & perft_table.line_mask) * TABLE_LINE_WORDS;
}

// Adds the stored counts of the d plies below a position to plies[0..d-1];
// false, adding nothing, when the entry is absent or spoilt.
bool table_probe(uint64_t key, int depth, PerftPly* plies);

// The seven counters of d ply records, to take differences of.
struct PlyCounts {
  int64_t all, captures, promotions, castles, en_passant, checks;
};

// Keeps the counters of plies[0..depth-1] for a later table_store.
void save_counts(const PerftPly* plies, int depth, PlyCounts* saved);

// Stores what the d plies below a position added since save_counts.
void table_store(uint64_t key, int depth, const PerftPly* plies, const PlyCounts* saved);

// Frees the table; a walk then goes without one.
void table_free();

// Allocates a table of at most `megabytes` (a power of two), halving the
// size while the memory cannot be had. False when not even 1 MB can be had.
bool table_allocate(int megabytes);

// Has a walk use only the part of the table its size calls for: about two
// lines per position it may store, estimated from the number of root moves
// as the branching factor. A small walk then writes to (and has the system
// clear) a few pages of a large table instead of all of it; entries of
// earlier walks outside that part are merely out of reach.
void fit_table_to_walk(int root_moves, int depth);
