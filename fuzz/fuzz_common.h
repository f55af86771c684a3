// What the fuzz harnesses share: a check that aborts with a message (which
// libFuzzer reports as a crash and keeps the input for), the one-time table
// set-up, and the full consistency test of a position.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/bitboard.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"

#define FUZZ_CHECK(condition)                                                              \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      abort();                                                                             \
    }                                                                                      \
  } while (0)

inline void fuzz_init_tables() {
  init_attack_tables();
  init_keys();
}

// Every derived value agrees with the board, the position is one the
// generator can work on (one king each, the side that moved not in check,
// no pawn on a back rank), and every castling right held has its king and
// rook on their start squares.
inline void check_position(const Position& p) {
  FUZZ_CHECK(p.side_to_move == WHITE || p.side_to_move == BLACK);
  FUZZ_CHECK(p.undo_count >= 0 && p.undo_count < UNDO_DEPTH);
  FUZZ_CHECK(p.halfmove_clock >= 0);
  Bitboard seen = 0;
  for (Color c = WHITE; c <= BLACK; c++) {
    Bitboard colour = 0;
    for (PieceType t = PAWN; t <= KING; t++) {
      FUZZ_CHECK((p.pieces[c][t] & seen) == 0);
      seen |= p.pieces[c][t];
      colour |= p.pieces[c][t];
    }
    FUZZ_CHECK(colour == p.pieces[c][0]);
    FUZZ_CHECK(pop_count(p.pieces[c][KING]) == 1);
    FUZZ_CHECK(p.king_square[c] >= 0 && p.king_square[c] < 64);
    FUZZ_CHECK(p.pieces[c][KING] == square_bit(p.king_square[c]));
    FUZZ_CHECK(p.material[c] == compute_material(p, c));
    FUZZ_CHECK(p.pst_sum[c] == compute_pst_sum(p, c));
  }
  FUZZ_CHECK(seen == p.occupied);
  for (Square s = 0; s < 64; s++) {
    PieceType on = NONE;
    for (Color c = WHITE; c <= BLACK; c++)
      for (PieceType t = PAWN; t <= KING; t++)
        if (p.pieces[c][t] & square_bit(s)) on = t;
    FUZZ_CHECK(p.board[s] == on);
  }
  FUZZ_CHECK(((p.pieces[WHITE][PAWN] | p.pieces[BLACK][PAWN]) & 0xff000000000000ffull) == 0);
  FUZZ_CHECK(p.key == compute_key(p));
  FUZZ_CHECK(p.pawn_key == compute_pawn_key(p));
  const Color us = p.side_to_move;
  const Color them = us ^ 1;
  FUZZ_CHECK(p.in_check == (attackers_of(them, p.king_square[us], p) != 0));
  FUZZ_CHECK(attackers_of(us, p.king_square[them], p) == 0);
  if (p.ep_square != NO_SQUARE) {
    FUZZ_CHECK(p.ep_square >= 0 && p.ep_square < 64);
    FUZZ_CHECK(rank_of(p.ep_square) == (us == WHITE ? 5 : 2));
    FUZZ_CHECK(p.board[p.ep_square] == NONE);
    FUZZ_CHECK(p.pieces[them][PAWN] & square_bit(p.ep_square - pawn_behind[them]));
  }
  FUZZ_CHECK(p.castling_rights >= 0 && p.castling_rights < 16);
  for (Color c = WHITE; c <= BLACK; c++)
    for (int kind = 0; kind < 2; kind++) {
      if (!(p.castling_rights & castle_bits[c][kind])) continue;
      const Square king = p.castle_squares[c][2];
      const Square rook = p.castle_squares[c][kind];
      FUZZ_CHECK(king >= 0 && king < 64 && rook >= 0 && rook < 64);
      FUZZ_CHECK(king == p.king_square[c]);
      FUZZ_CHECK(p.pieces[c][ROOK] & square_bit(rook));
      FUZZ_CHECK(rank_of(king) == (c == WHITE ? 0 : 7) && rank_of(rook) == rank_of(king));
      FUZZ_CHECK(kind == 0 ? rook > king : rook < king);
    }
}

// The part of a Position that make_move and unmake_move must give back
// exactly: everything but the undo records above the stack's top.
inline bool same_position(const Position& a, const Position& b) {
  if (memcmp(&a, &b, offsetof(Position, undo)) != 0) return false;
  return memcmp(a.undo, b.undo, sizeof(UndoRecord) * (size_t)a.undo_count) == 0;
}

// Makes and takes back every legal move: each child is consistent and the
// parent comes back unchanged. Needs room for one more undo record.
inline void check_every_move(Position& p, MoveEntry* buffer) {
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  FUZZ_CHECK(move_count(list) <= (uint32_t)MAX_MOVES);
  static Position before;
  memcpy(&before, &p, sizeof p);
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    make_move(p, e->move);
    check_position(p);
    unmake_move(p);
    FUZZ_CHECK(same_position(p, before));
  }
}
