// Storage for the large tables: on POSIX systems an anonymous mapping (zero,
// populated as it is written), with the huge-page request where the system
// has one (Linux); on Windows the system's allocator, on large pages when
// the process may lock memory; in WebAssembly zeroed heap storage.
#include "core/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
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

#if defined(__EMSCRIPTEN__)

// WebAssembly has no pages to request: zeroed heap storage, aligned alike.
void* allocate_on_huge_pages(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
  const uintptr_t span = span_of(bytes);
  void* block = aligned_alloc(HUGE_PAGE, (size_t)span);
  if (block) memset(block, 0, (size_t)span);
  return block;
}

void free_huge_pages(void* block, size_t) { free(block); }

#elif defined(_WIN32)

namespace {

// The size of a large page when the process holds (or can switch on) the
// privilege to lock pages in memory, which large pages need; 0 otherwise.
// An administrator grants it ("Lock pages in memory" in the local security
// policy); without it every table lives on ordinary pages.
size_t usable_large_page() {
  const size_t size = GetLargePageMinimum();
  if (size == 0) return 0;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return 0;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege",
                                       &privileges.Privileges[0].Luid) &&
                 AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                 GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return enabled ? size : 0;
}

}  // namespace

// Committed, zeroed pages from VirtualAlloc, which starts every block on a
// 64 KB boundary (a large-page block on a large-page boundary). Large pages
// are tried first where the process may have them; they can be missing even
// then (the system has too few free in one piece), and ordinary pages serve.
void* allocate_on_huge_pages(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
  static const size_t large_page = usable_large_page();
  if (large_page) {
    const size_t span = (bytes + large_page - 1) / large_page * large_page;
    void* block = VirtualAlloc(nullptr, span, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES,
                               PAGE_READWRITE);
    if (block) return block;
  }
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_huge_pages(void* block, size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

#else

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
#if defined(MADV_HUGEPAGE)
  madvise((void*)aligned, (size_t)span, MADV_HUGEPAGE);
#endif
  return (void*)aligned;
}

void free_huge_pages(void* block, size_t bytes) {
  if (block) munmap(block, (size_t)span_of(bytes));
}

#endif
