// Pawn structure facts cached by pawn key, and the terms that read them.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "search/engine.h"

constexpr int PAWN_TABLE_SIZE = 65536;

struct PawnEntry {
  uint64_t key;
  uint64_t open_files;
  uint64_t half_open[2];
  uint64_t passed[2];
  uint64_t backward[2];
};

extern PawnEntry pawn_table[PAWN_TABLE_SIZE];

const PawnEntry& pawn_entry_for(const Position& position, EvalStats& stats);
void pawn_table_clear();

// Sum of the pawn-structure terms (white's view) for the full evaluation.
int32_t pawn_terms(const Position& position, const PawnEntry& entry);
