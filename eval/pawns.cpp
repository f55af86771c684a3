// The pawn hash table, building its entries from whole bitboards, and the
// pawn-structure terms of the full evaluation.
#include "eval/pawns.h"

#include "core/bitboard.h"
#include "eval/evaluate.h"
#include "core/memory.h"

namespace {

PawnEntry pawn_table_fallback[PAWN_TABLE_SIZE];

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;

// Bonus, times four, for a king that has stayed at home; black's table is
// white's mirrored top to bottom. Rank 1 first in memory, files a to h.
const int8_t king_home_table[2][64] = {
    {5, 6, 3, 2, 2, 3, 6, 5,  //
     4, 2, 1, 1, 1, 1, 2, 4,  //
     1, 0, 0, 0, 0, 0, 0, 1,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     0, 0, 0, 0, 0, 0, 0, 0,  //
     1, 0, 0, 0, 0, 0, 0, 1,  //
     4, 2, 1, 1, 1, 1, 2, 4,  //
     5, 6, 3, 2, 2, 3, 6, 5},
};

// Sideways and diagonal steps mask off the file a step would wrap into.
inline Bitboard east(Bitboard b) { return (b << 1) & ~FILE_A; }
inline Bitboard west(Bitboard b) { return (b >> 1) & ~FILE_H; }
inline Bitboard white_pawn_attacks(Bitboard b) { return ((b << 9) & ~FILE_A) | ((b << 7) & ~FILE_H); }
inline Bitboard black_pawn_attacks(Bitboard b) { return ((b >> 7) & ~FILE_A) | ((b >> 9) & ~FILE_H); }

// Spans include the squares they start from.
inline Bitboard north_span(Bitboard b) {
  b |= b << 8;
  b |= b << 16;
  return b | (b << 32);
}
inline Bitboard south_span(Bitboard b) {
  b |= b >> 8;
  b |= b >> 16;
  return b | (b >> 32);
}

// Every square of every file that holds a square of b.
inline Bitboard files_of(Bitboard b) { return north_span(south_span(b) & 0xffull); }

// Sum of the rank indexes (0 for rank 1) of the squares of b, counted bit by
// bit of the index: the masks hold the ranks whose index has bit 0, 1 or 2.
template <bool POPCNT>
EVAL_ALWAYS_INLINE int32_t rank_sum(Bitboard b) {
  return count_bits<POPCNT>(b & 0xff00ff00ff00ff00ull) +
         2 * count_bits<POPCNT>(b & 0xffff0000ffff0000ull) +
         4 * count_bits<POPCNT>(b & 0xffffffff00000000ull);
}

// The zone a king's pawns shelter: the square in front of it and the two
// diagonally in front.
inline Bitboard king_zone(Square k, Color c) {
  const Bitboard front = c == WHITE ? square_bit(k) << 8 : square_bit(k) >> 8;
  return front | pawn_attacks[k][c];
}

}  // namespace

PawnEntry* const pawn_table = place_table(pawn_table_fallback, PAWN_TABLE_SIZE);

void build_pawn_entry(PawnEntry& e, uint64_t key, Bitboard wp, Bitboard bp) {
  e.key = key;
  const Bitboard white_files = files_of(wp);
  const Bitboard black_files = files_of(bp);
  e.open_files = ~(white_files | black_files);
  e.half_open[WHITE] = black_files & ~white_files;
  e.half_open[BLACK] = white_files & ~black_files;
  e.passed[WHITE] = wp & ~south_span(bp | black_pawn_attacks(bp));
  e.passed[BLACK] = bp & ~north_span(wp | white_pawn_attacks(wp));
  e.backward[WHITE] = wp & ~north_span(east(wp) | west(wp) | white_pawn_attacks(wp));
  e.backward[BLACK] = bp & ~south_span(east(bp) | west(bp) | black_pawn_attacks(bp));
}

const PawnEntry& pawn_entry_for(const Position& p, EvalStats& stats, PawnEntry* table) {
  PawnEntry& e = table[p.pawn_key & (PAWN_TABLE_SIZE - 1)];
  if (e.key == p.pawn_key) {
    stats.pawn_cache_hits += 1;
    return e;
  }
  build_pawn_entry(e, p.pawn_key, p.pieces[WHITE][PAWN], p.pieces[BLACK][PAWN]);
  return e;
}

void pawn_table_clear(PawnEntry* table) {
  for (int i = 0; i < PAWN_TABLE_SIZE; ++i) table[i] = PawnEntry{0, ~0ull, {0, 0}, {0, 0}, {0, 0}};
}

void pawn_table_clear() { pawn_table_clear(pawn_table); }

namespace {

template <bool POPCNT, bool TRACE>
EVAL_ALWAYS_INLINE int32_t pawn_terms_counted(const Position& p, const PawnEntry& e, EvalTrace* trace) {
  const Bitboard* w = p.pieces[WHITE];
  const Bitboard* b = p.pieces[BLACK];
  const Bitboard occ = p.occupied;
  int32_t s = 0;

  // Each term is worked out for white and for black, each from its own
  // side's view, and adds white - black.
  const int32_t files_white = 16 * count_bits<POPCNT>(w[ROOK] & e.open_files) +
                              8 * count_bits<POPCNT>(w[ROOK] & e.half_open[WHITE]);
  const int32_t files_black = 16 * count_bits<POPCNT>(b[ROOK] & e.open_files) +
                              8 * count_bits<POPCNT>(b[ROOK] & e.half_open[BLACK]);
  s += files_white - files_black;
  trace_term<TRACE>(trace, TERM_ROOK_FILES, files_white, files_black);

  // Passed pawns: 10 per rank advanced, 10 less when an enemy piece stands
  // directly in front; 10 for each rook reaching one along its file through
  // occupied squares only. Most positions have none.
  const Bitboard wpassed = e.passed[WHITE];
  const Bitboard bpassed = e.passed[BLACK];
  int32_t passed_white = 0, passed_black = 0, passers_white = 0, passers_black = 0;
  if (wpassed | bpassed) {
    passed_white = 10 * rank_sum<POPCNT>(wpassed) - 10 * count_bits<POPCNT>(wpassed & (b[0] >> 8));
    passed_black = 70 * count_bits<POPCNT>(bpassed) - 10 * rank_sum<POPCNT>(bpassed) -
                   10 * count_bits<POPCNT>(bpassed & (w[0] << 8));
    if (w[ROOK])
      passers_white = 10 * count_bits<POPCNT>(wpassed & occupied_fill_north(w[ROOK], occ)) +
                      10 * count_bits<POPCNT>(bpassed & occupied_fill_south(w[ROOK], occ));
    if (b[ROOK])
      passers_black = 10 * count_bits<POPCNT>(wpassed & occupied_fill_north(b[ROOK], occ)) +
                      10 * count_bits<POPCNT>(bpassed & occupied_fill_south(b[ROOK], occ));
    s += passed_white - passed_black + passers_white - passers_black;
  }
  trace_term<TRACE>(trace, TERM_PASSED_PAWNS, passed_white, passed_black);
  trace_term<TRACE>(trace, TERM_ROOKS_AND_PASSERS, passers_white, passers_black);

  // Weak pawns: backward, not passed, and no enemy pawn on the file; a white
  // pawn's file without black pawns is exactly a file in half_open[black].
  const Bitboard wweak = e.backward[WHITE] & ~wpassed & e.half_open[BLACK];
  const Bitboard bweak = e.backward[BLACK] & ~bpassed & e.half_open[WHITE];
  int32_t weak_white = 0, weak_black = 0;
  if (wweak | bweak) {
    weak_white = -15 * count_bits<POPCNT>(wweak) - 15 * count_bits<POPCNT>(wweak & ((b[0] & ~b[PAWN]) >> 8));
    weak_black = -15 * count_bits<POPCNT>(bweak) - 15 * count_bits<POPCNT>(bweak & ((w[0] & ~w[PAWN]) << 8));
    s += weak_white - weak_black;
  }
  trace_term<TRACE>(trace, TERM_WEAK_PAWNS, weak_white, weak_black);

  // Both colours' rooks count against backward pawns from above.
  int32_t backward_white = 0, backward_black = 0;
  if (b[ROOK] && e.backward[WHITE])
    backward_black = 10 * count_bits<POPCNT>(e.backward[WHITE] & occupied_fill_south(b[ROOK], occ));
  if (w[ROOK] && e.backward[BLACK])
    backward_white = 10 * count_bits<POPCNT>(e.backward[BLACK] & occupied_fill_south(w[ROOK], occ));
  s += backward_white - backward_black;
  trace_term<TRACE>(trace, TERM_ROOKS_ON_BACKWARD, backward_white, backward_black);

  // King shelter, only against an opponent holding both a rook and a queen.
  int32_t shelter_white = 0, shelter_black = 0;
  if (b[ROOK] && b[QUEEN]) {
    const Square k = p.king_square[WHITE];
    const Bitboard zone = king_zone(k, WHITE);
    shelter_white = (5 << count_bits<POPCNT>(w[PAWN] & zone)) -
                    (10 << count_bits<POPCNT>(zone & e.open_files)) -
                    (5 << count_bits<POPCNT>(zone & e.half_open[BLACK])) + 4 * king_home_table[WHITE][k];
  }
  if (w[ROOK] && w[QUEEN]) {
    const Square k = p.king_square[BLACK];
    const Bitboard zone = king_zone(k, BLACK);
    shelter_black = (5 << count_bits<POPCNT>(b[PAWN] & zone)) -
                    (10 << count_bits<POPCNT>(zone & e.open_files)) -
                    (5 << count_bits<POPCNT>(zone & e.half_open[WHITE])) + 4 * king_home_table[BLACK][k];
  }
  s += shelter_white - shelter_black;
  trace_term<TRACE>(trace, TERM_KING_SHELTER, shelter_white, shelter_black);
  return s;
}

EVAL_POPCNT_TARGET int32_t pawn_terms_popcnt(const Position& p, const PawnEntry& e) {
  return pawn_terms_counted<true, false>(p, e, nullptr);
}

}  // namespace

int32_t pawn_terms(const Position& p, const PawnEntry& e) {
  return cpu_has_popcnt ? pawn_terms_popcnt(p, e) : pawn_terms_counted<false, false>(p, e, nullptr);
}

int32_t pawn_terms_traced(const Position& p, const PawnEntry& e, EvalTrace& trace) {
  return pawn_terms_counted<false, true>(p, e, &trace);
}
