// Static evaluation with the lazy cut-off and the evaluation cache.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "search/engine.h"

constexpr int EVAL_CACHE_SIZE = 262144;  // slots; a position's slot is key & (size - 1)
constexpr int32_t EVAL_EMPTY = -32768;   // score of an empty slot, never returned
constexpr int LAZY_MARGIN = 315;

struct EvalCacheEntry {
  uint64_t key;
  int32_t score;  // white's point of view
};

extern EvalCacheEntry eval_cache[EVAL_CACHE_SIZE];

// Score in centipawns for the side to move. When the material balance lies
// more than LAZY_MARGIN outside (alpha, beta) it is returned as it is and
// nothing is cached; otherwise the cached score or a fresh one (lone-king
// formula or full evaluation, then cached). Counts every call, cache hits,
// full evaluations and pawn-table hits in `stats`.
int32_t evaluate(const Position& position, int32_t alpha, int32_t beta, EvalStats& stats);

// Overwrites the slot of `key`; there is no replacement rule.
void eval_cache_store(uint64_t key, int32_t score);

// Empties every slot (key 0, score EVAL_EMPTY). Done once at start-up; slots
// stay valid across searches and games because a hit needs the full key.
void eval_cache_clear();
