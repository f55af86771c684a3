// Huge-page storage: on Linux an anonymous mapping (zero, populated as it is
// written) with the huge-page request; in WebAssembly zeroed heap storage;
// elsewhere none, and the tables use their static fallbacks.
#include "core/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr uintptr_t HUGE_PAGE = 2 * 1024 * 1024;

// The block's length rounded up to whole huge pages.
inline uintptr_t span_of(size_t bytes) {
  return ((uintptr_t)bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

}  // namespace

void make_resident(void* block, size_t bytes) {
  volatile char* p = static_cast<volatile char*>(block);
  for (size_t i = 0; i < bytes; i += 4096) p[i] = 0;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)

void* allocate_on_huge_pages(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
  const uintptr_t span = span_of(bytes);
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

void free_huge_pages(void* block, size_t bytes) {
  if (block) munmap(block, (size_t)span_of(bytes));
}

#elif defined(__EMSCRIPTEN__)

// WebAssembly has no pages to request: zeroed heap storage, aligned alike.
void* allocate_on_huge_pages(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
  const uintptr_t span = span_of(bytes);
  void* block = aligned_alloc(HUGE_PAGE, (size_t)span);
  if (block) memset(block, 0, (size_t)span);
  return block;
}

void free_huge_pages(void* block, size_t) { free(block); }

#else

void* allocate_on_huge_pages(size_t) { return nullptr; }

void free_huge_pages(void*, size_t) {}

#endif
