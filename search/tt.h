// The transposition table: 64-byte buckets of four 16-byte entries, keyed by
// the full Zobrist key; and the engine start-up.
#pragma once

#include <cstdint>

#include "core/types.h"

struct Engine;

constexpr int BOUND_EXACT = 1;
constexpr int BOUND_UPPER = 2;
constexpr int BOUND_LOWER = 4;
constexpr int MATE_VALUE = 32767;
constexpr int MATE_THRESHOLD = 32703;

struct TTEntry {
  uint64_t key;
  uint64_t data;  // bound 0-3, depth 4-11, generation 12-15, move 16-47, score+32767 48-63
};

struct alignas(64) TTBucket {
  TTEntry entries[4];
};

extern TTBucket* tt_buckets;
extern uint32_t tt_bucket_count;
extern uint32_t tt_bucket_mask;
extern uint32_t tt_used_entries;
extern int tt_generation;

uint32_t tt_bucket_count_for(int megabytes);
bool tt_allocate(int megabytes);
void tt_free();
void tt_clear();
void tt_new_search();
double tt_hashfull();

inline int tt_bound(uint64_t data) { return (int)(data & 15); }
inline int tt_depth(uint64_t data) { return (int)((data >> 4) & 255); }
inline int tt_entry_generation(uint64_t data) { return (int)((data >> 12) & 15); }
inline Move tt_move(uint64_t data) { return (Move)(data >> 16); }
inline int tt_raw_score(uint64_t data) { return (int)(data >> 48) - 32767; }

// Data word of the first entry in the key's bucket with that key; false on a miss.
bool tt_probe(uint64_t key, uint64_t* data);
int tt_decode_score(uint64_t data, int ply);
uint64_t tt_pack_data(int bound, int depth, int stored_score, Move move);
void tt_store(uint64_t key, int ply, int depth, int bound, int score, Move move);

// Brings a fresh (zeroed) Engine into its start state: limits, options,
// a 256 MB table, cleared caches, reduction tables, start position.
void engine_startup(Engine& engine);
