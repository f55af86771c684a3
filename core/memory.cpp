// Huge-page storage: on Linux an anonymous mapping (zero, populated as it is
// written) with the huge-page request; elsewhere none, and the tables use
// their static fallbacks.
#include "core/memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)

void* allocate_on_huge_pages(size_t bytes) {
  constexpr uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
  if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
  const uintptr_t span = ((uintptr_t)bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  // Mapped with a huge page of slack, then trimmed to the aligned part.
  void* raw = mmap(nullptr, (size_t)(span + HUGE_PAGE), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = (uintptr_t)raw;
  const uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) munmap(raw, (size_t)(aligned - start));
  const uintptr_t slack_end = start + span + HUGE_PAGE;
  if (slack_end > aligned + span)
    munmap((void*)(aligned + span), (size_t)(slack_end - aligned - span));
  madvise((void*)aligned, (size_t)span, MADV_HUGEPAGE);
  return (void*)aligned;
}

#else

void* allocate_on_huge_pages(size_t) { return nullptr; }

#endif
