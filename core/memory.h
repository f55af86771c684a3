// Storage for the evaluation cache and the pawn table. Their probes land on
// unpredictable cache lines; on 4 KB pages nearly every probe also misses the
// address-translation cache, which huge pages avoid. Both tables are cleared
// in full at start-up, so every huge page is faulted in (and cleared by the
// system) then, never during a search.
#pragma once

#include <cstddef>

// Zeroed storage of `bytes` starting on a 2 MB boundary and requested on
// huge pages (a request only: without them the storage works the same);
// nullptr when the memory cannot be had. It is never given back.
void* allocate_on_huge_pages(size_t bytes);

// Storage for a table of `count` records: huge-page storage when it can be
// had, else `fallback`, an array in static storage, which stays untouched
// (and never becomes resident) when not used.
template <typename T>
T* place_table(T* fallback, size_t count) {
  void* block = allocate_on_huge_pages(count * sizeof(T));
  return block ? static_cast<T*>(block) : fallback;
}
