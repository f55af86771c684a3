// Bit primitives and the attack tables. The tables are filled once by
// init_attack_tables() at start-up and are read-only afterwards.
#pragma once

#include "core/position.h"
#include "core/types.h"

enum : int { LINE_RANK = 0, LINE_FILE = 1, LINE_ANTI = 2, LINE_DIAG = 3, LINE_NONE = 4 };

extern Bitboard knight_attacks[64];
extern Bitboard king_attacks[64];
extern Bitboard pawn_attacks[64][2];
extern const Bitboard line_mask[64][4];
extern const uint64_t line_multiplier[64][4];
extern Bitboard line_attack_table[64][64][4];
extern int8_t line_direction[64][64];
extern const int32_t direction_delta[2][4];
// Rank-and-file and diagonal attacks of a square on an empty board.
extern Bitboard straight_rays[64];
extern Bitboard diagonal_rays[64];

// Fills line_direction, line_attack_table, then the step tables.
void init_attack_tables();

// Attack set of a slider on `square` along `line`, for the given occupancy;
// the first blocker in each direction is included.
inline Bitboard line_attacks(Square square, int line, Bitboard occupied) {
  uint64_t index = ((~occupied & line_mask[square][line]) * line_multiplier[square][line]) >> 58;
  return line_attack_table[square][index][line];
}

inline Bitboard rook_attacks(Square s, Bitboard occ) {
  return line_attacks(s, LINE_RANK, occ) | line_attacks(s, LINE_FILE, occ);
}
inline Bitboard bishop_attacks(Square s, Bitboard occ) {
  return line_attacks(s, LINE_ANTI, occ) | line_attacks(s, LINE_DIAG, occ);
}
inline Bitboard queen_attacks(Square s, Bitboard occ) {
  return rook_attacks(s, occ) | bishop_attacks(s, occ);
}

// Square of the lowest set bit; b must not be empty. A 32-bit build scans
// the two halves itself: its 64-bit scan would be a library call.
inline Square lowest_bit(Bitboard b) {
#if defined(__x86_64__) || defined(__aarch64__)
  return (Square)__builtin_ctzll(b);
#else
  const uint32_t low = (uint32_t)b;
  return low ? (Square)__builtin_ctz(low) : (Square)(32 + __builtin_ctz((uint32_t)(b >> 32)));
#endif
}

// Square of the lowest set bit, which is cleared in *b.
inline Square pop_lowest_bit(Bitboard* b) {
  const Square s = lowest_bit(*b);
  *b &= *b - 1;
  return s;
}

// Number of set bits. The portable build uses the shift-and-mask count; a
// build for a CPU with the popcnt instruction uses it.
inline int pop_count(Bitboard b) {
#if defined(__POPCNT__)
  return __builtin_popcountll(b);
#else
  uint64_t x = b - ((b >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  uint32_t y = (uint32_t)(x + (x >> 32));
  y = (y & 0x0f0f0f0fu) + ((y >> 4) & 0x0f0f0f0fu);
  y = y + (y >> 16);
  y = y + (y >> 8);
  return (int)(y & 0xff);
#endif
}

// Pieces of `color` that attack `square`, sliders seen through `occupied`.
inline Bitboard attackers_of_occ(Color color, Square square, const Position& position,
                                 Bitboard occupied) {
  const Bitboard* p = position.pieces[color];
  Bitboard result = (knight_attacks[square] & p[KNIGHT]) |
                    (pawn_attacks[square][color ^ 1] & p[PAWN]) | (king_attacks[square] & p[KING]);
  // Line lookups only for sliders that stand on a line through the square.
  const Bitboard straight = (p[ROOK] | p[QUEEN]) & straight_rays[square];
  if (straight) result |= straight & rook_attacks(square, occupied);
  const Bitboard diagonal = (p[BISHOP] | p[QUEEN]) & diagonal_rays[square];
  if (diagonal) result |= diagonal & bishop_attacks(square, occupied);
  return result;
}

inline Bitboard attackers_of(Color color, Square square, const Position& position) {
  return attackers_of_occ(color, square, position, position.occupied);
}

// Pieces of `color` standing alone between `square` (its king) and an enemy
// slider that moves along that line.
inline Bitboard pinned_pieces(Color color, Square square, const Position& position) {
  const Bitboard occ = position.occupied;
  const Bitboard own = position.pieces[color][0];
  const Bitboard* e = position.pieces[color ^ 1];
  const Bitboard straight = e[ROOK] | e[QUEEN];
  const Bitboard diagonal = e[BISHOP] | e[QUEEN];
  // Only sliders that could see the king on an empty board can pin.
  Bitboard candidates = (straight & straight_rays[square]) | (diagonal & diagonal_rays[square]);
  Bitboard result = 0;
  while (candidates) {
    Square t = pop_lowest_bit(&candidates);
    int line = line_direction[square][t];
    Bitboard seen = line_attacks(square, line, occ) & own;
    result |= line_attacks(t, line, occ) & seen;
  }
  return result;
}
