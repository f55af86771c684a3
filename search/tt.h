// The transposition table: 64-byte buckets of four 16-byte entries, keyed by
// the full Zobrist key, and a filter byte for each bucket.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/types.h"

constexpr int BOUND_EXACT = 1;
constexpr int BOUND_UPPER = 2;
constexpr int BOUND_LOWER = 4;
constexpr int MATE_VALUE = 32767;
// Scores beyond this are mates: the side to move mated `ply` plies from the
// root scores ply - MATE_VALUE, and a search reaches at most 127 plies.
constexpr int MATE_THRESHOLD = MATE_VALUE - 128;

// The table's size at start-up, in megabytes, as the Hash option announces.
constexpr int DEFAULT_HASH_MB = 64;
// The largest table the program can have: 8 GB, or on a 32-bit system 2 GB,
// as sizes are powers of two and 4 GB is the whole address space. On 32-bit
// Windows it is 1 GB: even a large-address-aware program, with 4 GB to
// address on 64-bit Windows, finds no 2 GB in one piece there (the system's
// libraries sit in the lower half, and the upper half lacks its last 64 KB).
// In WebAssembly it is 1 GB too, as the worker's whole memory stops at 2 GB.
// The Hash option announces it; values above it, up to HASH_MB_ACCEPTED,
// are taken as it.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
constexpr int MAX_HASH_MB_32 = 1024;
#else
constexpr int MAX_HASH_MB_32 = 2048;
#endif
constexpr int MAX_HASH_MB = sizeof(void*) >= 8 ? 8192 : MAX_HASH_MB_32;
constexpr int HASH_MB_ACCEPTED = 8192;

// The key word holds the Zobrist key XORed with the data word, so an entry
// whose two words come from different writes (threads share the table and
// take no lock) matches no position: a probe sees a miss, never another
// position's data.
struct TTEntry {
  uint64_t key;
  uint64_t data;  // bound 0-3, depth 4-11, generation 12-15, move 16-47, score+32767 48-63
};

// One word of an entry, read or written whole and exactly once; threads may
// write the same entry at the same moment. The access is one 64-bit access on
// both programs (on i386 one x87 load or store of the aligned word, with no
// lock), so a word never mixes the halves of two writes: two stores of one
// position with different results could otherwise pair the low half of one
// data word with the high half of the other, and every half would still
// pass the key check.
inline uint64_t tt_load(const uint64_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }

inline void tt_write(uint64_t& word, uint64_t value) {
  __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0),
              "table words are read and written without a lock");

// The Zobrist key of the position an entry holds (0 for an empty entry).
inline uint64_t tt_entry_key(const TTEntry& e) { return tt_load(e.key) ^ tt_load(e.data); }

struct alignas(64) TTBucket {
  TTEntry entries[4];
};

extern TTBucket* tt_buckets;
extern uint32_t tt_bucket_count;
extern uint32_t tt_bucket_mask;

// Beside the buckets, one filter byte per bucket that says which keys it
// may hold: bit k is set when one of its four entries holds a key whose top
// three bits are k (an empty entry counts as key 0). A probe whose bit is
// clear misses without reading the bucket, so that most probes of positions
// the table has never seen (the bulk of quiescence's) need not wait for a
// line from memory; the bytes of a 16 MB table are 256 KB, and stay in the
// processor's caches where the buckets cannot. Every store writes its
// bucket's byte anew from the keys the bucket then holds. The bytes are
// read and written without a lock: when two threads store into one bucket
// at the same moment, the byte may miss the bit of one of their keys, and
// that entry is then not found until the bucket's next store, as if it had
// been replaced.
extern uint8_t* tt_filters;

inline uint8_t tt_filter_bit(uint64_t key) { return (uint8_t)(1u << (key >> 61)); }
// Claims of empty entries since the last clear. Two threads that claim the
// same empty entry at once both count it, so the count may pass the
// table's entries; the fill level is capped there. The counter has a
// cache line of its own: threads write it while every probe reads the
// table's address, which would otherwise share the line.
extern std::atomic<uint32_t>& tt_used_entries;
extern int tt_generation;

// Buckets for a table of `megabytes` (1..8192): the smallest power of two
// not below megabytes * 2^20 / 64, computed in 64 bits.
uint32_t tt_bucket_count_for(int megabytes);
// Frees any table, then allocates a cleared one of that size (64-byte
// aligned). False, with no table, when the memory cannot be had.
bool tt_allocate(int megabytes);
// tt_allocate, and on failure the error line and then halving sizes down to
// 1 MB, keeping the largest that works: afterwards a table always exists.
void tt_resize(int megabytes);
void tt_free();
void tt_clear();
void tt_new_search();
// The fill level in thousandths of the table's entries, 0 to 1000.
double tt_hashfull();

inline int tt_bound(uint64_t data) { return (int)(data & 15); }
inline int tt_depth(uint64_t data) { return (int)((data >> 4) & 255); }
inline int tt_entry_generation(uint64_t data) { return (int)((data >> 12) & 15); }
inline Move tt_move(uint64_t data) { return (Move)(data >> 16); }
inline int tt_raw_score(uint64_t data) { return (int)(data >> 48) - 32767; }

// One more empty entry claimed. A locked increment, so that threads lose no
// count: it runs at most once per entry between two clears.
inline void tt_count_claim() { tt_used_entries.fetch_add(1, std::memory_order_relaxed); }

// Data word of the first entry in the key's bucket with that key; false on a
// miss. The bound is not consulted, so any hit yields its move.
inline bool tt_probe(uint64_t key, uint64_t* data) {
  const uint32_t b = (uint32_t)key & tt_bucket_mask;
  // Key 0 would match an empty entry, which the byte need not show.
  if (!(__atomic_load_n(&tt_filters[b], __ATOMIC_RELAXED) & tt_filter_bit(key)) && key)
    return false;
  const TTEntry* e = tt_buckets[b].entries;
  for (int i = 0; i < 4; i++) {
    const uint64_t d = tt_load(e[i].data);
    if ((tt_load(e[i].key) ^ d) == key) {
      *data = d;
      return true;
    }
  }
  return false;
}

// The stored score as a distance from the root again (mate scores are kept
// as distances from the stored node).
inline int tt_decode_score(uint64_t data, int ply) {
  int s = tt_raw_score(data);
  if (s > MATE_THRESHOLD) s -= ply;
  if (s < -MATE_THRESHOLD) s += ply;
  return s;
}

// A data word of the current generation from already-adjusted parts.
inline uint64_t tt_pack_data(int bound, int depth, int stored_score, Move move) {
  return (uint64_t)(bound & 15) | ((uint64_t)(depth & 255) << 4) |
         ((uint64_t)tt_generation << 12) | ((uint64_t)move << 16) |
         ((uint64_t)((stored_score + 32767) & 65535) << 48);
}

// Writes the filter byte of bucket b from the four keys it holds now.
inline void tt_write_filter(uint32_t b) {
  const TTEntry* e = tt_buckets[b].entries;
  const uint8_t bits = (uint8_t)(tt_filter_bit(tt_entry_key(e[0])) | tt_filter_bit(tt_entry_key(e[1])) |
                                  tt_filter_bit(tt_entry_key(e[2])) | tt_filter_bit(tt_entry_key(e[3])));
  __atomic_store_n(&tt_filters[b], bits, __ATOMIC_RELAXED);
}

// Stores a search result. The position's own entry (or an empty slot) is
// taken first, keeping its move when `move` is 0; otherwise the shallowest
// entry of an older generation, else the shallowest of all, is replaced.
inline void tt_store(uint64_t key, int ply, int depth, int bound, int score, Move move) {
  if (score > MATE_THRESHOLD) score += ply;
  if (score < -MATE_THRESHOLD) score -= ply;
  // A window bound of +-MATE_VALUE moved away from the root would leave the
  // 16-bit field and come back with the other sign. Held at the bound, it
  // reads back as a weaker bound, which is still true.
  if (score > MATE_VALUE) score = MATE_VALUE;
  if (score < -MATE_VALUE) score = -MATE_VALUE;
  const uint32_t b = (uint32_t)key & tt_bucket_mask;
  TTEntry* e = tt_buckets[b].entries;
  uint64_t data[4];
  for (int i = 0; i < 4; i++) {
    data[i] = tt_load(e[i].data);
    const bool empty = tt_bound(data[i]) == 0;
    if (empty) tt_count_claim();
    if (empty || (tt_load(e[i].key) ^ data[i]) == key) {
      const uint64_t d = tt_pack_data(bound, depth, score, move ? move : tt_move(data[i]));
      tt_write(e[i].key, key ^ d);
      tt_write(e[i].data, d);
      tt_write_filter(b);
      return;
    }
  }
  int victim = -1;
  int best_depth = 64;
  for (int i = 0; i < 4; i++) {
    const int d = tt_depth(data[i]);
    if (tt_entry_generation(data[i]) != tt_generation && d < best_depth) {
      victim = i;
      best_depth = d;
    }
  }
  if (victim < 0) {
    victim = 0;
    for (int i = 1; i < 4; i++)
      if (tt_depth(data[i]) < tt_depth(data[victim])) victim = i;
  }
  const uint64_t d = tt_pack_data(bound, depth, score, move);
  tt_write(e[victim].key, key ^ d);
  tt_write(e[victim].data, d);
  tt_write_filter(b);
}
