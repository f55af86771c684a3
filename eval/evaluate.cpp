// STUB
#include "eval/evaluate.h"
EvalCacheEntry eval_cache[EVAL_CACHE_SIZE];
int32_t evaluate(const Position&, int32_t, int32_t, EvalStats&) { return 0; }
void eval_cache_store(uint64_t, int32_t) {}
void eval_cache_clear() {}
