// The table stress of tt_tear.h, shared by the test suite and the i386
// stress program.
#include "tt_tear.h"

#include <atomic>
#include <thread>

#include "search/tt.h"

namespace {

// Spins a few rounds, then yields the processor between looks: with fewer
// cores than threads, a waiting thread that only spun would hold a core
// for its whole time slice while the thread it waits for cannot run.
constexpr int SPINS_BEFORE_YIELD = 64;

inline void pause_after(int spins) {
  if (spins >= SPINS_BEFORE_YIELD) std::this_thread::yield();
}

}  // namespace

TearCounts tt_word_tear_stress(uint64_t writes) {
  TearCounts counts = {0, 0, 0};
  // Two values that differ in both halves, written in turn to one aligned
  // word while another thread reads it.
  alignas(64) static uint64_t word;
  const uint64_t x = 0x0123456789abcdefull, y = ~x;
  tt_write(word, x);
  std::atomic<bool> writing{true};
  std::thread writer([&]() {
    for (uint64_t i = 0; i < writes; ++i) tt_write(word, i & 1 ? y : x);
    writing.store(false, std::memory_order_release);
  });
  // Two threads: each has a core of its own on any machine the tests run on.
  while (writing.load(std::memory_order_acquire)) {
    const uint64_t v = tt_load(word);
    counts.probes++;
    counts.hits++;
    if (v != x && v != y) counts.torn++;
  }
  writer.join();
  return counts;
}

TearCounts tt_tear_stress(uint64_t rounds) {
  TearCounts counts = {0, 0, 0};
  if (!tt_allocate(1)) return counts;
  tt_generation = 3;
  const uint64_t key = 0x9e3779b97f4a7c15ull;
  // Results that differ in every field and in both halves of the word.
  const Move move_a = 0x0001234, move_b = 0x03fedcb;
  const uint64_t word_a = tt_pack_data(BOUND_EXACT, 20, 100, move_a);
  const uint64_t word_b = tt_pack_data(BOUND_UPPER, 1, -32000, move_b);
  TTEntry* const bucket = tt_buckets[key & tt_bucket_mask].entries;
  // Each round the bucket is emptied and both writers are let go at once,
  // so that their stores overlap as often as the machine lets them; the
  // prober meanwhile probes until both have stored, then once more. Every
  // wait yields after a few spins, so that on two cores the rounds go on at
  // the pace of a context switch: two of the three threads run at a time,
  // the writers side by side (their stores interleave, and the last probe
  // sees the result) or one writer beside the prober (which probes the
  // store in flight).
  std::atomic<uint64_t> round{0};
  std::atomic<int> stored{0};
  auto writer = [&](bool first) {
    for (uint64_t r = 1; r <= rounds; ++r) {
      for (int spins = 0; round.load(std::memory_order_acquire) != r; ++spins) pause_after(spins);
      if (first)
        tt_store(key, 0, 20, BOUND_EXACT, 100, move_a);
      else
        tt_store(key, 0, 1, BOUND_UPPER, -32000, move_b);
      stored.fetch_add(1, std::memory_order_release);
    }
  };
  std::thread a(writer, true);
  std::thread b(writer, false);
  auto probe = [&]() {
    uint64_t data;
    counts.probes++;
    if (!tt_probe(key, &data)) return;
    counts.hits++;
    if (data != word_a && data != word_b) counts.torn++;
  };
  for (uint64_t r = 1; r <= rounds; ++r) {
    for (int i = 0; i < 4; ++i) {
      tt_write(bucket[i].key, 0);
      tt_write(bucket[i].data, 0);
    }
    stored.store(0, std::memory_order_relaxed);
    round.store(r, std::memory_order_release);
    for (int spins = 0; stored.load(std::memory_order_acquire) < 2; ++spins) {
      probe();
      pause_after(spins);
    }
    probe();
  }
  a.join();
  b.join();
  tt_free();
  return counts;
}
