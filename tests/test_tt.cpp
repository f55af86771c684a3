// Transposition table: sizes, storage, replacement, mate distances, fill level.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "search/tt.h"

namespace {

TEST(TTSize, BucketCountIsPowerOfTwoRoundedUp) {
  const struct {
    int megabytes;
    uint32_t buckets;
  } cases[] = {{1, 16384},      {3, 65536},        {64, 1048576},
               {100, 2097152},  {256, 4194304},    {4096, 67108864},
               {8192, 134217728}};
  for (const auto& c : cases) EXPECT_EQ(tt_bucket_count_for(c.megabytes), c.buckets) << c.megabytes;
}

// A 1 MB table per test, generation 0.
class TT : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tt_allocate(1));
    tt_generation = 0;
  }
  void TearDown() override { tt_free(); }

  // Keys that share bucket `bucket` and differ above the mask.
  static uint64_t key_in(uint32_t bucket, int n) { return ((uint64_t)(n + 1) << 40) | bucket; }
  static const TTEntry& slot(uint32_t bucket, int i) { return tt_buckets[bucket].entries[i]; }
};

TEST_F(TT, AllocationIsAlignedClearedAndSized) {
  EXPECT_EQ(tt_bucket_count, 16384u);
  EXPECT_EQ(tt_bucket_mask, 16383u);
  EXPECT_EQ((uintptr_t)tt_buckets % 64, 0u);
  uint64_t any = 0;
  for (uint32_t b = 0; b < tt_bucket_count; b++)
    for (const TTEntry& e : tt_buckets[b].entries) any |= e.key | e.data;
  EXPECT_EQ(any, 0u);
  EXPECT_EQ(tt_hashfull(), 0.0);
  // Re-allocating replaces the table with an empty one of the new size.
  tt_store(key_in(5, 0), 0, 3, BOUND_EXACT, 10, 1234);
  ASSERT_TRUE(tt_allocate(2));
  EXPECT_EQ(tt_bucket_count, 32768u);
  uint64_t data;
  EXPECT_FALSE(tt_probe(key_in(5, 0), &data));
  EXPECT_EQ(tt_used_entries, 0u);
}

TEST_F(TT, ResizeAlwaysLeavesATable) {
  tt_resize(4);
  ASSERT_NE(tt_buckets, nullptr);
  EXPECT_EQ(tt_bucket_count, 65536u);
}

TEST_F(TT, StoreThenProbeRoundTripsEveryField) {
  const uint64_t key = 0x123456789abcdef0ull;
  const Move move = 0x1ABCDu;
  tt_generation = 9;
  tt_store(key, 2, 17, BOUND_LOWER, -1234, move);
  uint64_t data = 0;
  ASSERT_TRUE(tt_probe(key, &data));
  EXPECT_EQ(tt_bound(data), BOUND_LOWER);
  EXPECT_EQ(tt_depth(data), 17);
  EXPECT_EQ(tt_entry_generation(data), 9);
  EXPECT_EQ(tt_move(data), move);
  EXPECT_EQ(tt_decode_score(data, 2), -1234);
  EXPECT_FALSE(tt_probe(key ^ (1ull << 50), &data));
}

TEST_F(TT, PackDataLayout) {
  tt_generation = 5;
  const uint64_t data = tt_pack_data(BOUND_UPPER, 300, 100, 0xFFFFFFFFu);
  EXPECT_EQ(tt_bound(data), BOUND_UPPER);
  EXPECT_EQ(tt_depth(data), 300 & 255);
  EXPECT_EQ(tt_entry_generation(data), 5);
  EXPECT_EQ(tt_move(data), 0xFFFFFFFFu);
  EXPECT_EQ(data >> 48, 100u + 32767u);
}

TEST_F(TT, MateScoresAreKeptAsDistanceFromTheNode) {
  const struct {
    int score, store_ply, held, read_ply, read;
  } cases[] = {
      {32767 - 5, 3, 32767 - 2, 7, 32767 - 9},
      {-32767 + 5, 3, -32767 + 2, 1, -32767 + 3},
      {MATE_THRESHOLD, 3, MATE_THRESHOLD, 9, MATE_THRESHOLD},
      {-MATE_THRESHOLD, 3, -MATE_THRESHOLD, 9, -MATE_THRESHOLD},
      // A mate found 100 plies from the root is a mate score too.
      {32767 - 100, 60, 32767 - 40, 70, 32767 - 110},
      // Window bounds kept in the field, read back as weaker bounds.
      {32767, 2, 32767, 2, 32765},
      {-32767, 5, -32767, 5, -32762},
      {500, 10, 500, 0, 500},
  };
  int n = 0;
  for (const auto& c : cases) {
    const uint64_t key = key_in(7, n++);
    tt_store(key, c.store_ply, 4, BOUND_EXACT, c.score, 0);
    uint64_t data = 0;
    ASSERT_TRUE(tt_probe(key, &data));
    EXPECT_EQ(tt_raw_score(data), c.held) << c.score;
    EXPECT_EQ(tt_decode_score(data, c.read_ply), c.read) << c.score;
  }
}

TEST_F(TT, MoveZeroKeepsOnlyTheSamePositionsMove) {
  const uint32_t b = 11;
  tt_store(key_in(b, 0), 0, 5, BOUND_LOWER, 1, 777);
  tt_store(key_in(b, 0), 0, 6, BOUND_UPPER, 2, 0);
  uint64_t data;
  ASSERT_TRUE(tt_probe(key_in(b, 0), &data));
  EXPECT_EQ(tt_move(data), 777u);
  EXPECT_EQ(tt_depth(data), 6);
  EXPECT_EQ(tt_bound(data), BOUND_UPPER);

  tt_store(key_in(b, 1), 0, 5, BOUND_LOWER, 1, 0);  // into an empty slot
  ASSERT_TRUE(tt_probe(key_in(b, 1), &data));
  EXPECT_EQ(tt_move(data), 0u);

  // Fill the bucket, then take over slot 0 (shallowest) for a new position.
  tt_store(key_in(b, 2), 0, 9, BOUND_LOWER, 1, 555);
  tt_store(key_in(b, 3), 0, 9, BOUND_LOWER, 1, 555);
  tt_store(key_in(b, 0), 0, 1, BOUND_LOWER, 1, 888);
  tt_store(key_in(b, 4), 0, 3, BOUND_EXACT, 1, 0);
  EXPECT_EQ(tt_entry_key(slot(b, 0)), key_in(b, 4));
  EXPECT_EQ(tt_move(slot(b, 0).data), 0u);
}

TEST_F(TT, ReplacementPrefersShallowestOlderEntryThenShallowestOverall) {
  const uint32_t b = 42;
  // Current generation, depths 5 3 3 7: the first depth-3 slot goes.
  const int depths[4] = {5, 3, 3, 7};
  for (int i = 0; i < 4; i++) tt_store(key_in(b, i), 0, depths[i], BOUND_EXACT, 0, 100 + i);
  tt_store(key_in(b, 10), 0, 8, BOUND_EXACT, 0, 1);
  EXPECT_EQ(tt_entry_key(slot(b, 1)), key_in(b, 10));
  EXPECT_EQ(tt_entry_key(slot(b, 2)), key_in(b, 2));

  // Slots 0 and 3 from an older generation: the shallower of those (slot 0,
  // depth 5) goes although current-generation slots 1 and 2 are shallower.
  const uint32_t c = 43;
  tt_generation = 1;
  tt_store(key_in(c, 0), 0, 5, BOUND_EXACT, 0, 1);
  tt_generation = 2;
  tt_store(key_in(c, 1), 0, 2, BOUND_EXACT, 0, 1);
  tt_store(key_in(c, 2), 0, 3, BOUND_EXACT, 0, 1);
  tt_generation = 1;
  tt_store(key_in(c, 3), 0, 6, BOUND_EXACT, 0, 1);
  tt_generation = 2;
  tt_store(key_in(c, 10), 0, 9, BOUND_EXACT, 0, 1);
  EXPECT_EQ(tt_entry_key(slot(c, 0)), key_in(c, 10));
  EXPECT_EQ(tt_entry_key(slot(c, 1)), key_in(c, 1));
  EXPECT_EQ(tt_entry_generation(slot(c, 0).data), 2);
}

// The filter bytes never hide an entry: through stores that fill, replace
// and overwrite the entries of a few buckets over several generations (with
// random keys, some of a bucket sharing their top three bits), and after a
// clear and a re-allocation, every probe answers as a look at the bucket's
// four entries does.
TEST_F(TT, FilteredProbesFindExactlyWhatTheBucketHolds) {
  auto bucket_holds = [](uint64_t key, uint64_t* data) {
    for (const TTEntry& e : tt_buckets[key & tt_bucket_mask].entries)
      if (tt_entry_key(e) == key) {
        *data = e.data;
        return true;
      }
    return false;
  };
  uint64_t seed = 0x243f6a8885a308d3ull;
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  // Eight keys for each of three buckets, twice as many as a bucket holds.
  std::vector<uint64_t> keys;
  for (uint32_t b : {7u, 8u, 16383u})
    for (int i = 0; i < 8; i++) keys.push_back((next() & ~(uint64_t)tt_bucket_mask) | b);
  for (int round = 0; round < 3; round++) {
    for (int n = 0; n < 600; n++) {
      if (n % 100 == 0) tt_new_search();
      const uint64_t key = keys[next() % keys.size()];
      tt_store(key, 0, (int)(next() % 20), 1 << (next() % 3), (int)(next() % 200) - 100,
               (Move)(next() & 0xffff));
      for (uint64_t k : keys) {
        uint64_t data = 0, held = 0;
        const bool found = tt_probe(k, &data);
        ASSERT_EQ(found, bucket_holds(k, &held)) << round << " " << n << " " << std::hex << k;
        if (found) {
          EXPECT_EQ(data, held);
        }
      }
    }
    if (round == 2) break;
    if (round == 0) tt_clear();
    if (round == 1) {
      ASSERT_TRUE(tt_allocate(1));
    }
    uint64_t data;
    for (uint64_t k : keys) EXPECT_FALSE(tt_probe(k, &data)) << std::hex << k;
  }
}

TEST_F(TT, GenerationWrapsAfterSixteenSearches) {
  tt_generation = 14;
  tt_new_search();
  EXPECT_EQ(tt_generation, 15);
  tt_new_search();
  EXPECT_EQ(tt_generation, 0);
}

TEST_F(TT, UsedEntriesCountClaimsOfEmptySlots) {
  const uint32_t b = 100;
  for (int i = 0; i < 4; i++) tt_store(key_in(b, i), 0, 1, BOUND_EXACT, 0, 0);
  EXPECT_EQ(tt_used_entries, 4u);
  tt_store(key_in(b, 2), 0, 2, BOUND_LOWER, 0, 0);
  tt_store(key_in(b, 9), 0, 2, BOUND_LOWER, 0, 0);  // replaces, claims nothing
  EXPECT_EQ(tt_used_entries, 4u);
  EXPECT_DOUBLE_EQ(tt_hashfull(), 4 * 250.0 / 16384);
  // Threads that claim one empty entry at once count it twice: the count
  // may pass the entries, the fill level stays at 1000.
  tt_used_entries = 4 * 16384 - 1;
  EXPECT_DOUBLE_EQ(tt_hashfull(), 1000.0 - 250.0 / 16384);
  tt_used_entries = 4 * 16384 + 7;
  EXPECT_EQ(tt_hashfull(), 1000.0);
  tt_clear();
  EXPECT_EQ(tt_hashfull(), 0.0);
  uint64_t data;
  EXPECT_FALSE(tt_probe(key_in(b, 2), &data));
}

// Entries whose two words come from different stores, as two threads writing
// one slot at once can leave them, match neither position.
TEST_F(TT, MixedWordsOfTwoStoresMatchNoPosition) {
  const uint32_t b = 200;
  tt_store(key_in(b, 0), 0, 7, BOUND_EXACT, 100, 1111);
  const TTEntry first = slot(b, 0);
  tt_clear();
  tt_store(key_in(b, 1), 0, 3, BOUND_LOWER, -50, 2222);
  const TTEntry second = slot(b, 0);
  TTEntry& mixed = tt_buckets[b].entries[0];
  uint64_t data;
  for (const auto& words :
       {std::make_pair(first.key, second.data), std::make_pair(second.key, first.data)}) {
    mixed.key = words.first;
    mixed.data = words.second;
    EXPECT_FALSE(tt_probe(key_in(b, 0), &data));
    EXPECT_FALSE(tt_probe(key_in(b, 1), &data));
  }
  mixed = second;
  ASSERT_TRUE(tt_probe(key_in(b, 1), &data));
  EXPECT_EQ(tt_move(data), 2222u);
}

// Threads storing and probing the same few buckets at once: every hit
// carries the data its own key was stored with.
TEST_F(TT, ThreadsSharingBucketsNeverReadAnotherPositionsData) {
  constexpr int THREADS = 4;
  std::atomic<int> wrong{0};
  std::atomic<int> hits{0};
  auto work = [&](int seed) {
    uint64_t x = 0x9e3779b97f4a7c15ull * (uint64_t)(seed + 1);
    for (int i = 0; i < 200000; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // 64 positions crowding 4 buckets; the move field is a function of the key.
      const uint64_t key = key_in((uint32_t)(x & 3), (int)((x >> 8) & 63));
      const Move move = (Move)(key >> 40) * 7919u + 1;
      if (x & 0x10000) {
        tt_store(key, 0, (int)(x >> 20) & 63, BOUND_EXACT, (int)(key >> 40), move);
      } else {
        uint64_t data;
        if (tt_probe(key, &data)) {
          hits++;
          if (tt_move(data) != move || tt_raw_score(data) != (int)(key >> 40)) wrong++;
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) threads.emplace_back(work, t);
  for (std::thread& t : threads) t.join();
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
