// Static evaluation with the lazy cut-off and the evaluation cache.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/position.h"

// The evaluation counts many small sets. Its counting terms are written
// once, over the counter, and compiled twice: count_bits<true> is the popcnt
// instruction in code compiled for it (EVAL_POPCNT_TARGET), which runs only
// where cpu_has_popcnt says the processor has one; count_bits<false> is the
// portable count. Both give the same numbers, so the portable build runs
// everywhere and still counts in one instruction on nearly every machine.
#if defined(__x86_64__) || defined(__i386__)
#define EVAL_POPCNT_TARGET __attribute__((target("popcnt")))
#else
#define EVAL_POPCNT_TARGET
#endif
#define EVAL_ALWAYS_INLINE inline __attribute__((always_inline))

// The evaluation's counters: calls, cache hits, full evaluations (which
// look up the pawn table) and pawn-table hits. The search keeps them at the
// tail of its statistics.
struct EvalStats {
  uint64_t eval_calls;
  uint64_t eval_cache_hits;
  uint64_t pawn_eval_calls;
  uint64_t pawn_cache_hits;
};

constexpr int EVAL_CACHE_SIZE = 262144;  // slots; a position's slot is key & (size - 1)
constexpr int32_t EVAL_EMPTY = -32768;   // score of an empty slot, never returned
constexpr int LAZY_MARGIN = 315;

struct EvalCacheEntry {
  uint64_t key;
  int32_t score;  // white's point of view
};

// EVAL_CACHE_SIZE slots, placed at start-up on huge pages where possible.
extern EvalCacheEntry* const eval_cache;

// Beside each cache, a tag byte for each slot: the top byte of the slot's
// key (0 for an empty slot). A lookup whose tag differs misses without
// reading the slot: a cache's tags are 256 KB and stay in the processor's
// caches, where its 4 MB of slots cannot. They are on ordinary pages, as a
// huge page for them would mostly stay empty. These are eval_cache's.
extern uint8_t eval_cache_tags[EVAL_CACHE_SIZE];
inline uint8_t eval_cache_tag(uint64_t key) { return (uint8_t)(key >> 56); }

struct PawnEntry;
extern PawnEntry* const pawn_table;

// The evaluation cache and pawn table one search thread works with: each
// thread has its own, so that none reads an entry another is writing. The
// main thread's are eval_cache and pawn_table.
struct EvalTables {
  EvalCacheEntry* cache;
  uint8_t* tags;
  PawnEntry* pawns;
};

inline EvalTables main_eval_tables() { return EvalTables{eval_cache, eval_cache_tags, pawn_table}; }

// Score in centipawns for the side to move. When the material balance lies
// more than LAZY_MARGIN outside (alpha, beta) it is returned as it is and
// nothing is cached; otherwise the cached score or a fresh one (lone-king
// formula or full evaluation, then cached). Counts every call, cache hits,
// full evaluations and pawn-table hits in `stats`.
int32_t evaluate(const Position& position, int32_t alpha, int32_t beta, EvalStats& stats,
                 const EvalTables& tables);

// The same with the main thread's tables.
inline int32_t evaluate(const Position& position, int32_t alpha, int32_t beta, EvalStats& stats) {
  return evaluate(position, alpha, beta, stats, main_eval_tables());
}

// Overwrites the slot of `key` in the main thread's cache; there is no
// replacement rule.
void eval_cache_store(uint64_t key, int32_t score);

// Empties every slot (key 0, score EVAL_EMPTY). Done once at start-up; slots
// stay valid across searches and games because a hit needs the full key.
void eval_cache_clear();
void eval_cache_clear(EvalCacheEntry* cache, uint8_t* tags);

// The terms of the evaluation, as the "eval" command lists them.
enum EvalTerm {
  TERM_MATERIAL,
  TERM_PIECE_SQUARES,
  TERM_BISHOP_PAIR,
  TERM_EXCHANGE,
  TERM_DEVELOPMENT,
  TERM_BISHOP_MOBILITY,
  TERM_BACK_RANK_ROOKS,
  TERM_ROOK_FILES,
  TERM_PASSED_PAWNS,
  TERM_ROOKS_AND_PASSERS,
  TERM_WEAK_PAWNS,
  TERM_ROOKS_ON_BACKWARD,
  TERM_KING_SHELTER,
  TERM_LONE_KING,
  EVAL_TERM_COUNT
};

extern const char* const EVAL_TERM_NAMES[EVAL_TERM_COUNT];

// What each term gave white and black, each from its own side's point of
// view, so that a term's share of the score is white - black. The
// evaluation fills it as it adds the terms up; only the terms it computed
// are set (the lone-king formulas replace all but material).
struct EvalTrace {
  int32_t white[EVAL_TERM_COUNT];
  int32_t black[EVAL_TERM_COUNT];
  bool lone_king;  // the lone-king formula was used
};

// The score from scratch, white's view, with `trace` filled: what evaluate
// caches and returns (negated for black to move) when no lazy cut-off
// applies. Reads and writes no table and counts nothing.
int32_t evaluate_traced(const Position& position, EvalTrace& trace);

// A thread's own pair of tables, cleared; false when the memory cannot be had.
bool allocate_eval_tables(EvalTables& tables);
void free_eval_tables(EvalTables& tables);
