// The transposition table's storage.
#include "search/tt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/output.h"

TTBucket* tt_buckets;
uint8_t* tt_filters;
uint32_t tt_bucket_count;
uint32_t tt_bucket_mask;
namespace {

struct alignas(64) ClaimLine {
  std::atomic<uint32_t> count;
};

ClaimLine claim_line;

}  // namespace

std::atomic<uint32_t>& tt_used_entries = claim_line.count;
int tt_generation;

namespace {

// The table's storage: a huge-page mapping (tt_mapped set), or, where the
// system has none, a calloc block with tt_buckets at its first 64-byte
// boundary. Either way each bucket is one cache line, and the filter bytes
// follow the last bucket.
void* tt_block;
size_t tt_block_bytes;
bool tt_mapped;

// Used only when not even 1 MB can be had, so that probe and store always
// find a table.
TTBucket tt_last_resort[1];
uint8_t tt_last_resort_filter[1];

}  // namespace

uint32_t tt_bucket_count_for(int megabytes) {
  if (megabytes < 1) return 1;
  const uint64_t wanted = ((uint64_t)megabytes << 20) / sizeof(TTBucket);
  uint64_t count = 1;
  while (count < wanted && count < (1ull << 31)) count <<= 1;
  return (uint32_t)count;
}

// The table is made resident here, when the option is set or the engine
// starts, and not by the search: on huge pages each first write would clear
// 2 MB, and the first search on a fresh table would spend its clock on it.
bool tt_allocate(int megabytes) {
  tt_free();
  const uint32_t count = tt_bucket_count_for(megabytes);
  const uint64_t bytes = (uint64_t)count * (sizeof(TTBucket) + sizeof(uint8_t));
  if (bytes + sizeof(TTBucket) > (uint64_t)SIZE_MAX) return false;
  void* block = allocate_on_huge_pages((size_t)bytes);
  tt_mapped = block != nullptr;
  if (tt_mapped) {
    tt_buckets = (TTBucket*)block;
  } else {
    block = calloc((size_t)bytes + sizeof(TTBucket), 1);
    if (!block) return false;
    const uintptr_t aligned =
        ((uintptr_t)block + sizeof(TTBucket) - 1) & ~(uintptr_t)(sizeof(TTBucket) - 1);
    tt_buckets = (TTBucket*)aligned;
  }
  tt_filters = (uint8_t*)(tt_buckets + count);
  tt_block = block;
  tt_block_bytes = (size_t)bytes;
  make_resident(tt_buckets, (size_t)bytes);
  tt_bucket_count = count;
  tt_bucket_mask = count - 1;
  tt_used_entries = 0;
  return true;
}

void tt_resize(int megabytes) {
  if (tt_allocate(megabytes)) return;
  send_text("info string ERROR: Could not initialise transposition table\n");
  for (int size = megabytes / 2; size >= 1; size /= 2)
    if (tt_allocate(size)) return;
  memset(tt_last_resort, 0, sizeof tt_last_resort);
  tt_last_resort_filter[0] = 0;
  tt_buckets = tt_last_resort;
  tt_filters = tt_last_resort_filter;
  tt_bucket_count = 1;
  tt_bucket_mask = 0;
  tt_used_entries = 0;
}

void tt_free() {
  if (tt_mapped)
    free_huge_pages(tt_block, tt_block_bytes);
  else
    free(tt_block);
  tt_block = nullptr;
  tt_mapped = false;
  tt_buckets = nullptr;
  tt_filters = nullptr;
}

void tt_clear() {
  if (!tt_buckets) return;
  memset((void*)tt_buckets, 0, (size_t)tt_bucket_count * sizeof(TTBucket));
  memset(tt_filters, 0, (size_t)tt_bucket_count * sizeof(uint8_t));
  tt_used_entries = 0;
}

void tt_new_search() { tt_generation = (tt_generation + 1) & 15; }

double tt_hashfull() {
  const uint64_t entries = (uint64_t)tt_bucket_count * 4;
  uint64_t used = tt_used_entries.load(std::memory_order_relaxed);
  if (used > entries) used = entries;
  return used * 250.0 / tt_bucket_count;
}
