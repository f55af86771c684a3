// Storage for the large tables (transposition table, evaluation caches, pawn
// tables, the perft table) and the prefetch of their lines. Their probes
// land on unpredictable cache lines; on 4 KB pages nearly every probe also
// misses the address-translation cache, which huge pages avoid. The search's
// tables are written in full when set up, so every huge page is faulted in
// (and cleared by the system) then, never during a search.
#pragma once

#include <cstddef>

// Starts loading the cache line holding p into the caches without waiting
// for it; never faults. Written out for x86 because the i386 build targets
// processors the compiler believes lack the instruction (every processor
// that build runs on takes the encoding as a hint), and inlined by force:
// as an ordinary call without visible effects it could be dropped.
__attribute__((always_inline)) inline void prefetch_line(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*(const char*)p));
#else
  __builtin_prefetch(p);
#endif
}

// Zeroed storage of `bytes`, requested on huge pages (a request only:
// without them the storage works the same), starting on a 2 MB boundary (on
// Windows a 64 KB one at least); nullptr when the memory cannot be had.
void* allocate_on_huge_pages(size_t bytes);

// Gives back storage of `bytes` from allocate_on_huge_pages; nullptr is ignored.
void free_huge_pages(void* block, size_t bytes);

// Writes to every page of the block, so that the system provides and clears
// the pages now instead of at their first use, in the middle of a search.
void make_resident(void* block, size_t bytes);

// Storage for a table of `count` records: huge-page storage when it can be
// had, else `fallback`, an array in static storage, which stays untouched
// (and never becomes resident) when not used.
template <typename T>
T* place_table(T* fallback, size_t count) {
  void* block = allocate_on_huge_pages(count * sizeof(T));
  return block ? static_cast<T*>(block) : fallback;
}
