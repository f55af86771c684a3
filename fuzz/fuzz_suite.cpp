// read_suite_line on arbitrary file contents, read from memory. Every call
// consumes input until the end is reported, fills its outputs within their
// bounds, and a FEN it delivers goes through read_fen as the suite does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fen.h"
#include "fuzz_common.h"
#include "tools/suite.h"

namespace {

Position position;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_init_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact-size copy, so a read past the contents is caught.
  void* contents = malloc(size);
  memcpy(contents, data, size);
  FILE* file = fmemopen(contents, size, "r");
  FUZZ_CHECK(file != nullptr);

  char fen[SUITE_FEN_SIZE + 16];
  int64_t expected[SUITE_MAX_FIELDS + 4];
  long last_offset = -1;
  for (;;) {
    memset(fen, 'x', sizeof fen);
    int count = -1;
    const char* reason = nullptr;
    const int result = read_suite_line(file, fen, &count, expected, &reason);
    if (result == SUITE_END) break;
    const long offset = ftell(file);
    FUZZ_CHECK(offset > last_offset);  // every line read consumes bytes
    FUZZ_CHECK(offset <= (long)size);
    last_offset = offset;
    FUZZ_CHECK(memchr(fen, 0, SUITE_FEN_SIZE) != nullptr);
    if (result == SUITE_BROKEN) {
      FUZZ_CHECK(fen[0] == 0 && count == 0 && reason != nullptr && *reason);
      continue;
    }
    FUZZ_CHECK(result == SUITE_LINE);
    FUZZ_CHECK(count >= 1 && count <= SUITE_MAX_FIELDS);
    for (int i = 0; i < count; i++) FUZZ_CHECK(expected[i] >= 0);
    int stop_index = 0;
    if (read_fen(position, fen, &stop_index)) check_position(position);
  }
  fclose(file);
  free(contents);
  return 0;
}
