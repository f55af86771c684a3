// Static evaluation: the lazy cut-off, the evaluation cache, the lone-king
// formulas and the full sum of terms. Scores are built from white's point of
// view and turned to the side to move's at the end; the cache holds the
// white-view value.
#include "eval/evaluate.h"

#include <cstdlib>
#include <cstring>

#include "core/bitboard.h"
#include "eval/pawns.h"
#include "core/memory.h"

namespace {

EvalCacheEntry eval_cache_fallback[EVAL_CACHE_SIZE];

}  // namespace

EvalCacheEntry* const eval_cache = place_table(eval_cache_fallback, EVAL_CACHE_SIZE);
uint8_t eval_cache_tags[EVAL_CACHE_SIZE];

namespace {

constexpr Bitboard RANK_1 = 0xffull;
constexpr Bitboard RANK_8 = RANK_1 << 56;
constexpr Bitboard LIGHT_SQUARES = 0x55AA55AA55AA55AAull;

struct KingTables {
  int8_t centre[64];      // distance to the nearer edge on the file plus on the rank
  int8_t kbnk_light[64];  // distance from the a1-h8 diagonal, 7 in the light corners
  int8_t kbnk_dark[64];   // distance from the a8-h1 diagonal, 7 in the dark corners
};

constexpr int absolute(int x) { return x < 0 ? -x : x; }
constexpr int smaller(int a, int b) { return a < b ? a : b; }

constexpr KingTables make_king_tables() {
  KingTables t{};
  for (int s = 0; s < 64; ++s) {
    const int file = s & 7, rank = s >> 3;
    t.centre[s] = (int8_t)(smaller(file, 7 - file) + smaller(rank, 7 - rank));
    t.kbnk_light[s] = (int8_t)absolute(file - rank);
    t.kbnk_dark[s] = (int8_t)absolute(file + rank - 7);
  }
  // Four stored values that differ from the rule (which gives 2 on each).
  t.kbnk_dark[12] = 4;  // e2
  t.kbnk_dark[19] = 5;  // d3
  t.kbnk_dark[26] = 5;  // c4
  t.kbnk_dark[33] = 4;  // b5
  return t;
}

constexpr KingTables king_tables = make_king_tables();

// Bits strictly between the two squares of a set holding exactly two squares
// of one rank.
inline Bitboard between_pair(Bitboard pair) {
  return (pair & (pair - 1)) - ((pair & (0 - pair)) << 1);
}

// Mobility of a colour's bishops: squares attacked and not held by their own side.
template <bool POPCNT>
EVAL_ALWAYS_INLINE int bishop_mobility(Bitboard bishops, Bitboard own, Bitboard occ) {
  int count = 0;
  while (bishops) count += count_bits<POPCNT>(bishop_attacks(pop_lowest_bit(&bishops), occ) & ~own);
  return count;
}

// White's lone king against black pieces (no black pawns); m is the
// material balance.
template <bool POPCNT>
EVAL_ALWAYS_INLINE int32_t lone_white_king(const Position& p, int32_t m) {
  const Bitboard* b = p.pieces[BLACK];
  const Square k = p.king_square[WHITE];
  if (count_bits<POPCNT>(b[BISHOP]) == 2 || b[ROOK] || b[QUEEN])
    return m + 16 * king_tables.centre[k] - 96;
  if (b[BISHOP] && b[KNIGHT]) {
    const int8_t* corner = (b[BISHOP] & LIGHT_SQUARES) ? king_tables.kbnk_light : king_tables.kbnk_dark;
    return m - 24 + 4 * king_tables.centre[k] - 16 * corner[k];
  }
  return 0;
}

template <bool POPCNT>
EVAL_ALWAYS_INLINE int32_t lone_black_king(const Position& p, int32_t m) {
  const Bitboard* w = p.pieces[WHITE];
  const Square k = p.king_square[BLACK];
  if (count_bits<POPCNT>(w[BISHOP]) == 2 || w[ROOK] || w[QUEEN])
    return m + 96 - 16 * king_tables.centre[k];
  if (w[BISHOP] && w[KNIGHT]) {
    const int8_t* corner = (w[BISHOP] & LIGHT_SQUARES) ? king_tables.kbnk_light : king_tables.kbnk_dark;
    return m + 24 - 4 * king_tables.centre[k] + 16 * corner[k];
  }
  return 0;
}

// Material, piece-square sums, the piece terms and the pawn-structure terms.
// Each term is worked out for white and for black, each from its own side's
// view, and adds white - black; traced, the parts are recorded as they are
// added, and the pawn entry is built afresh into `pawns` (one entry) instead
// of being looked up.
template <bool POPCNT, bool TRACE>
EVAL_ALWAYS_INLINE int32_t full_evaluation(const Position& p, int32_t m, EvalStats& stats,
                                           PawnEntry* pawns, EvalTrace* trace) {
  const Bitboard* w = p.pieces[WHITE];
  const Bitboard* b = p.pieces[BLACK];
  const Bitboard occ = p.occupied;
  int32_t s = m + p.pst_sum[WHITE] - p.pst_sum[BLACK];
  trace_term<TRACE>(trace, TERM_MATERIAL, p.material[WHITE], p.material[BLACK]);
  trace_term<TRACE>(trace, TERM_PIECE_SQUARES, p.pst_sum[WHITE], p.pst_sum[BLACK]);

  const int white_bishops = count_bits<POPCNT>(w[BISHOP]);
  const int black_bishops = count_bits<POPCNT>(b[BISHOP]);
  const int white_rooks = count_bits<POPCNT>(w[ROOK]);
  const int black_rooks = count_bits<POPCNT>(b[ROOK]);
  const int32_t pair_white = white_bishops == 2 ? 10 : 0;
  const int32_t pair_black = black_bishops == 2 ? 10 : 0;
  s += pair_white - pair_black;
  trace_term<TRACE>(trace, TERM_BISHOP_PAIR, pair_white, pair_black);

  // Exchange: a rook against one or two minor pieces.
  const int rook_difference = white_rooks - black_rooks;
  const int minor_difference =
      count_bits<POPCNT>(w[KNIGHT]) + white_bishops - count_bits<POPCNT>(b[KNIGHT]) - black_bishops;
  int32_t exchange_white = 0, exchange_black = 0;
  if (rook_difference == 1) {
    if (minor_difference == -2) exchange_white = -50;
    else if (minor_difference == -1) exchange_white = 100;
  } else if (rook_difference == -1) {
    if (minor_difference == 2) exchange_black = -50;
    else if (minor_difference == 1) exchange_black = 100;
  }
  s += exchange_white - exchange_black;
  trace_term<TRACE>(trace, TERM_EXCHANGE, exchange_white, exchange_black);

  // Development: minor pieces still on their own back rank.
  const int32_t development_white = -10 * count_bits<POPCNT>((w[KNIGHT] | w[BISHOP]) & RANK_1);
  const int32_t development_black = -10 * count_bits<POPCNT>((b[KNIGHT] | b[BISHOP]) & RANK_8);
  s += development_white - development_black;
  trace_term<TRACE>(trace, TERM_DEVELOPMENT, development_white, development_black);

  const int32_t mobility_white = 2 * bishop_mobility<POPCNT>(w[BISHOP], w[0], occ);
  const int32_t mobility_black = 2 * bishop_mobility<POPCNT>(b[BISHOP], b[0], occ);
  s += mobility_white - mobility_black;
  trace_term<TRACE>(trace, TERM_BISHOP_MOBILITY, mobility_white, mobility_black);

  // Two rooks on the back rank with pieces between them. The two colours
  // count different pieces: white its minors and king, black everything.
  int32_t rank_white = 0, rank_black = 0;
  if (white_rooks == 2 && !(w[ROOK] & ~RANK_1))
    rank_white = -2 * count_bits<POPCNT>(between_pair(w[ROOK]) & (w[KNIGHT] | w[BISHOP] | w[KING]));
  if (black_rooks == 2 && !(b[ROOK] & ~RANK_8))
    rank_black = -2 * count_bits<POPCNT>(between_pair(b[ROOK]) & b[0]);
  s += rank_white - rank_black;
  trace_term<TRACE>(trace, TERM_BACK_RANK_ROOKS, rank_white, rank_black);

  if (TRACE) {
    build_pawn_entry(*pawns, p.pawn_key, w[PAWN], b[PAWN]);
    return s + pawn_terms_traced(p, *pawns, *trace);
  }
  return s + pawn_terms(p, pawn_entry_for(p, stats, pawns));
}

// The score from scratch, white's view: the lone-king formulas or the full
// evaluation. A lone-king score is traced as material plus the formula's
// correction, put in the column of the side with the pieces.
template <bool POPCNT, bool TRACE>
EVAL_ALWAYS_INLINE int32_t fresh_score(const Position& p, int32_t m, EvalStats& stats,
                                       PawnEntry* pawns, EvalTrace* trace) {
  if (p.material[WHITE] == 0 && !p.pieces[BLACK][PAWN]) {
    const int32_t s = lone_white_king<POPCNT>(p, m);
    if (TRACE) {
      trace->lone_king = true;
      trace_term<TRACE>(trace, TERM_MATERIAL, p.material[WHITE], p.material[BLACK]);
      trace_term<TRACE>(trace, TERM_LONE_KING, 0, m - s);
    }
    return s;
  }
  if (p.material[BLACK] == 0 && !p.pieces[WHITE][PAWN]) {
    const int32_t s = lone_black_king<POPCNT>(p, m);
    if (TRACE) {
      trace->lone_king = true;
      trace_term<TRACE>(trace, TERM_MATERIAL, p.material[WHITE], p.material[BLACK]);
      trace_term<TRACE>(trace, TERM_LONE_KING, s - m, 0);
    }
    return s;
  }
  stats.pawn_eval_calls += 1;
  return full_evaluation<POPCNT, TRACE>(p, m, stats, pawns, trace);
}

EVAL_POPCNT_TARGET int32_t fresh_score_popcnt(const Position& p, int32_t m, EvalStats& stats,
                                              PawnEntry* pawns) {
  return fresh_score<true, false>(p, m, stats, pawns, nullptr);
}

int32_t fresh_score_portable(const Position& p, int32_t m, EvalStats& stats, PawnEntry* pawns) {
  return fresh_score<false, false>(p, m, stats, pawns, nullptr);
}

// Every write of a slot writes its tag too, so that a tag that differs
// always means a key that differs.
inline void write_slot(const EvalTables& tables, uint32_t index, uint64_t key, int32_t score) {
  tables.cache[index].key = key;
  tables.cache[index].score = score;
  tables.tags[index] = eval_cache_tag(key);
}

}  // namespace

int32_t evaluate(const Position& p, int32_t alpha, int32_t beta, EvalStats& stats,
                 const EvalTables& tables) {
  stats.eval_calls += 1;
  const int32_t m = p.material[WHITE] - p.material[BLACK];
  const int32_t sign = p.side_to_move == WHITE ? 1 : -1;

  // Far outside the window the material balance alone is the answer; it is
  // not cached, since the same position may meet a wider window later.
  const int32_t balance = sign * m;
  if (balance + LAZY_MARGIN < alpha || balance - LAZY_MARGIN > beta) return balance;

  const uint32_t index = (uint32_t)p.key & (EVAL_CACHE_SIZE - 1);
  const EvalCacheEntry& slot = tables.cache[index];
  if (tables.tags[index] == eval_cache_tag(p.key) && slot.key == p.key && slot.score != EVAL_EMPTY) {
    stats.eval_cache_hits += 1;
    return sign * slot.score;
  }

  const int32_t s = cpu_has_popcnt ? fresh_score_popcnt(p, m, stats, tables.pawns)
                                   : fresh_score_portable(p, m, stats, tables.pawns);
  write_slot(tables, index, p.key, s);
  return sign * s;
}

const char* const EVAL_TERM_NAMES[EVAL_TERM_COUNT] = {
    "Material",       "Piece squares",     "Bishop pair",       "Exchange",
    "Development",    "Bishop mobility",   "Back-rank rooks",   "Rooks on files",
    "Passed pawns",   "Rooks and passers", "Weak pawns",        "Rooks on backward",
    "King shelter",   "Lone king",
};

int32_t evaluate_traced(const Position& p, EvalTrace& trace) {
  trace = EvalTrace{};
  EvalStats stats{};
  PawnEntry entry;
  return fresh_score<false, true>(p, p.material[WHITE] - p.material[BLACK], stats, &entry, &trace);
}

void eval_cache_store(uint64_t key, int32_t score) {
  write_slot(main_eval_tables(), (uint32_t)key & (EVAL_CACHE_SIZE - 1), key, score);
}

void eval_cache_clear(EvalCacheEntry* cache, uint8_t* tags) {
  for (int i = 0; i < EVAL_CACHE_SIZE; ++i) cache[i] = EvalCacheEntry{0, EVAL_EMPTY};
  memset(tags, 0, EVAL_CACHE_SIZE);
}

void eval_cache_clear() { eval_cache_clear(eval_cache, eval_cache_tags); }

bool allocate_eval_tables(EvalTables& tables) {
  tables.cache = static_cast<EvalCacheEntry*>(
      allocate_on_huge_pages(EVAL_CACHE_SIZE * sizeof(EvalCacheEntry)));
  tables.tags = static_cast<uint8_t*>(malloc(EVAL_CACHE_SIZE));
  tables.pawns =
      static_cast<PawnEntry*>(allocate_on_huge_pages(PAWN_TABLE_SIZE * sizeof(PawnEntry)));
  if (!tables.cache || !tables.tags || !tables.pawns) {
    free_eval_tables(tables);
    return false;
  }
  eval_cache_clear(tables.cache, tables.tags);
  pawn_table_clear(tables.pawns);
  return true;
}

void free_eval_tables(EvalTables& tables) {
  free_huge_pages(tables.cache, EVAL_CACHE_SIZE * sizeof(EvalCacheEntry));
  free(tables.tags);
  free_huge_pages(tables.pawns, PAWN_TABLE_SIZE * sizeof(PawnEntry));
  tables.cache = nullptr;
  tables.tags = nullptr;
  tables.pawns = nullptr;
}
