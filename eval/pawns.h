// Pawn-structure facts cached by pawn key, and the terms that read them.
// An entry holds sets only, no score: every term that uses them also depends
// on where the pieces stand, so the terms are scored at each full evaluation.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "eval/evaluate.h"

constexpr int PAWN_TABLE_SIZE = 65536;

struct PawnEntry {
  uint64_t key;           // pawn_key of the structure described
  uint64_t open_files;    // files without pawns, all eight ranks
  uint64_t half_open[2];  // [white]: files with black pawns only; [black]: white pawns only
  uint64_t passed[2];
  uint64_t backward[2];
};

// PAWN_TABLE_SIZE entries, placed at start-up on huge pages where possible.
extern PawnEntry* const pawn_table;

// The entry for the position's pawn structure: the table slot when its key
// matches (counted as a pawn-cache hit), otherwise the slot rebuilt.
const PawnEntry& pawn_entry_for(const Position& position, EvalStats& stats, PawnEntry* table);
inline const PawnEntry& pawn_entry_for(const Position& position, EvalStats& stats) {
  return pawn_entry_for(position, stats, pawn_table);
}

// Fills `entry` for the given pawns from scratch, key first.
void build_pawn_entry(PawnEntry& entry, uint64_t key, Bitboard white_pawns, Bitboard black_pawns);

// Every slot becomes the entry of an empty structure with key 0, so a
// pawnless position (pawn_key 0) finds a valid entry from the start.
void pawn_table_clear();
void pawn_table_clear(PawnEntry* table);

// Sum of the pawn-structure terms, white's view: rooks on open and half-open
// files, passed pawns, rooks behind or in front of passed pawns, weak pawns,
// rooks against backward pawns and both kings' shelter.
int32_t pawn_terms(const Position& position, const PawnEntry& entry);
// The same sum, with each term's parts written into `trace`.
int32_t pawn_terms_traced(const Position& position, const PawnEntry& entry, EvalTrace& trace);

// Records a term's parts when the evaluation is traced; nothing otherwise.
template <bool TRACE>
inline __attribute__((always_inline)) void trace_term(EvalTrace* trace, EvalTerm term,
                                                      int32_t white, int32_t black) {
  if (TRACE) {
    trace->white[term] = white;
    trace->black[term] = black;
  }
}

// X together with every square reached from X along its file, northward, for
// as long as the squares stepped onto are in `occupied`.
inline Bitboard occupied_fill_north(Bitboard x, Bitboard occupied) {
  x |= occupied & (x << 8);
  occupied &= occupied << 8;
  x |= occupied & (x << 16);
  occupied &= occupied << 16;
  x |= occupied & (x << 32);
  return x;
}

inline Bitboard occupied_fill_south(Bitboard x, Bitboard occupied) {
  x |= occupied & (x >> 8);
  occupied &= occupied >> 8;
  x |= occupied & (x >> 16);
  occupied &= occupied >> 16;
  x |= occupied & (x >> 32);
  return x;
}
