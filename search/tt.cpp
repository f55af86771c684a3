// STUB
#include "search/tt.h"
TTBucket* tt_buckets;
uint32_t tt_bucket_count;
uint32_t tt_bucket_mask;
uint32_t tt_used_entries;
int tt_generation;
uint32_t tt_bucket_count_for(int) { return 1; }
bool tt_allocate(int) { return false; }
void tt_free() {}
void tt_clear() {}
void tt_new_search() {}
double tt_hashfull() { return 0; }
bool tt_probe(uint64_t, uint64_t*) { return false; }
int tt_decode_score(uint64_t, int) { return 0; }
uint64_t tt_pack_data(int, int, int, Move) { return 0; }
void tt_store(uint64_t, int, int, int, int, Move) {}
void engine_startup(Engine&) {}
