// Move lists and legal move generation. Every generator emits legal moves
// only, pieces and targets in ascending square order; the order is observable
// (the picker breaks ties by position, the diagnostics print in list order).
#pragma once

#include "core/bitboard.h"
#include "core/position.h"
#include "core/types.h"

struct MoveEntry {
  uint32_t move;
  int32_t score;
};

constexpr int32_t SCORE_EXCLUDED = (int32_t)0x80000000u;

// Also the state of the move picker. The entries live in a buffer the caller
// provides; a list never owns it and never checks its size.
struct MoveList {
  MoveEntry* begin;
  MoveEntry* end;
  MoveEntry* cur;
  uint32_t total;
  uint32_t picked;
  uint32_t select_limit;
  uint32_t hash_move;
  Bitboard pinned;
  Position* position;
};

// Room enough for the moves of any position the FEN reader accepts: it
// refuses material no game can reach (more than nine queens, more than eight
// pawns plus promoted pieces), and with that material no position can have
// more than 9 x 27 + 2 x 14 + 2 x 13 + 2 x 8 + 8 = 321 moves. Real positions
// have at most 218.
constexpr int MAX_MOVES = 328;

inline void init_move_list(MoveList& list, MoveEntry* buffer, Position& position) {
  list.position = &position;
  list.begin = list.end = list.cur = buffer;
  buffer[0].move = 0;
  buffer[0].score = SCORE_EXCLUDED;
  list.hash_move = 0;
  list.pinned = 0;
  list.total = list.select_limit = list.picked = 0;
}

inline uint32_t move_count(const MoveList& list) { return (uint32_t)(list.end - list.begin); }

// The caller sets list.pinned = pinned_pieces(side, king) first.
// Captures and quiets are for a side not in check, evasions for one in check.
void generate_captures(MoveList& list);
void generate_quiets(MoveList& list);
void generate_evasions(MoveList& list);
// generate_captures followed by generate_quiets, the attack sets computed once.
void generate_moves(MoveList& list);
// The pawn pushes as the quiescence search keeps them: one entry for each
// push generate_quiets gives (four for a promotion, the single push directly
// followed by the double push), in its order, each excluded (move 0, score
// SCORE_EXCLUDED) but the queen promotions, which are written as moves. The
// excluded entries are kept because the picker's swaps, and with them the
// order of the moves after them, depend on where they stand. Returns the
// number of queen promotions written.
int generate_quiescence_pushes(MoveList& list);

// What castling needs, by colour, kind, king square and rook square: the
// rook's path (after its square up to its destination) and the king's path
// (after its square up to its destination) empty but for the two castling
// pieces, and the king's path, or its own square when it does not move,
// unattacked.
struct CastlePath {
  Bitboard must_be_empty;
  Bitboard must_be_safe;
};
CastlePath castle_path(Color color, int kind, Square king, Square rook);

// Sets pinned, runs the right generators, sets total and select_limit.
void generate_all(MoveList& list);

// Whether the pawn of the side to move on `from`, one of the attackers of the
// en-passant square, may take en passant: with the pawn moved there and the
// passed pawn removed, no enemy piece attacks the king. Exact for any
// position the FEN reader accepts, also one no double push could leave (the
// capture that blocks a check, the passed pawn shielding the king on a
// diagonal); called only when an en-passant square is set.
template <int METHOD = SLIDER_CHOSEN>
inline bool ep_capture_safe(const Position& pos, Square from) {
  const Color us = pos.side_to_move;
  const Square ep = pos.ep_square;
  const Bitboard passed_pawn = square_bit(ep + pawn_behind[us]);
  const Square king = pos.king_square[us];
  // Out of check, only a line from the king through one of the two pawns
  // can open.
  const Bitboard lines = straight_rays[king] | diagonal_rays[king];
  if (!pos.in_check && !(lines & (square_bit(from) | passed_pawn))) return true;
  const Bitboard occ = (pos.occupied ^ square_bit(from) ^ passed_pawn) | square_bit(ep);
  return !(attackers_of_by<METHOD>(us ^ 1, king, pos, occ) & ~passed_pawn);
}

// Whether a pawn double push to `to` opens an en-passant capture:
// an enemy pawn attacks the passed square, and capturing would not expose the
// enemy king along the rank (occupancy taken before the push).
inline bool double_push_ep_chance(const Position& pos, Square to) {
  const Color us = pos.side_to_move;
  const Square passed = to + pawn_behind[us];
  Bitboard attackers = pawn_attacks[passed][us] & pos.pieces[us ^ 1][PAWN];
  if (!attackers) return false;
  if (attackers & (attackers - 1)) return true;
  Bitboard rank = line_attacks(lowest_bit(attackers), LINE_RANK, pos.occupied);
  return !((rank & pos.pieces[us ^ 1][KING]) &&
           (rank & (pos.pieces[us][ROOK] | pos.pieces[us][QUEEN])));
}
