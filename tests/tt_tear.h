// A stress of the shared transposition table: two threads store the same
// position again and again, each with a result of its own, while a third
// probes it. Every hit must give one of the two results whole.
#pragma once

#include <cstdint>

struct TearCounts {
  uint64_t probes;
  uint64_t hits;
  uint64_t torn;  // hits whose data word is neither stored word
};

// One table word written in turn with two values by one thread and read by
// another through tt_write and tt_load: `writes` writes; every read must be
// one of the two values whole (probes and hits count the reads).
TearCounts tt_word_tear_stress(uint64_t writes);

// Runs the stress on a 1 MB table for `rounds` rounds of one store per writer, then
// frees the table.
TearCounts tt_tear_stress(uint64_t rounds);
