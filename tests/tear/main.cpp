// The table stress as a program of its own, built for i386 where the test
// suite does not run: prints its counts and fails on any torn entry.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "tt_tear.h"

int main(int argc, char** argv) {
  const uint64_t rounds = argc > 1 ? strtoull(argv[1], nullptr, 10) : 200000;
  const TearCounts w = tt_word_tear_stress(rounds * 100);
  printf("word: reads %" PRIu64 " torn %" PRIu64 "\n", w.probes, w.torn);
  const TearCounts c = tt_tear_stress(rounds);
  printf("entry: probes %" PRIu64 " hits %" PRIu64 " torn %" PRIu64 "\n", c.probes, c.hits,
         c.torn);
  return c.hits > 0 && c.torn == 0 && w.torn == 0 ? 0 : 1;
}
