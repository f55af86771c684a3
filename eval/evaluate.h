// Static evaluation with the lazy cut-off and the evaluation cache.
#pragma once

#include <cstdint>

#include "core/position.h"
#include "search/engine.h"

constexpr int EVAL_CACHE_SIZE = 262144;
constexpr int32_t EVAL_EMPTY = -32768;
constexpr int LAZY_MARGIN = 315;

struct EvalCacheEntry {
  uint64_t key;
  int32_t score;
};

extern EvalCacheEntry eval_cache[EVAL_CACHE_SIZE];

// Score for the side to move; alpha and beta only decide the lazy cut-off.
int32_t evaluate(const Position& position, int32_t alpha, int32_t beta, EvalStats& stats);
void eval_cache_store(uint64_t key, int32_t score);
void eval_cache_clear();
