// Static exchange evaluation of a move on its destination square.
#pragma once

#include "core/bitboard.h"
#include "core/position.h"

// Material the side to move wins (or loses, when negative) by `move` if both
// sides go on capturing on its destination with their least valuable piece,
// each free to stop. Reads only the move's to and from squares: a promotion
// counts as a pawn, an en-passant capture as taking nothing. Attack sets are
// taken on the unchanged occupancy; sliders behind a vacated square join the
// exchange through both lines of their kind through that square, unless they
// have captured already (each piece takes part at most once).
int32_t see(Move move, const Position& position);

// Whether see(move, position) < 0, the exchange followed only as far as
// that is still open.
bool see_below_zero(Move move, const Position& position);

// Whether see(move, position) < 0. When an enemy pawn attacks the destination
// and the moving piece is worth more than a pawn above what stands there, the
// pawn retakes first and nothing that follows can make up the difference, so
// only the other moves need the whole exchange.
inline bool see_loses(Move move, const Position& position) {
  const Square t = move_to(move);
  const Color us = position.side_to_move;
  const int32_t margin =
      piece_value[position.board[move_from(move)]] - piece_value[position.board[t]];
  if (margin > piece_value[PAWN] && (pawn_attacks[t][us] & position.pieces[us ^ 1][PAWN]))
    return true;
  return see_below_zero(move, position);
}
