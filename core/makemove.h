// Making and taking back moves; every derived field is kept incrementally,
// nothing is recomputed from scratch. Both serve standard chess and Chess960.
#pragma once

#include "core/bitboard.h"
#include "core/position.h"

// Castling destinations per colour and kind {short, long}.
constexpr Square CASTLE_KING_TO[2][2] = {{6, 2}, {62, 58}};
constexpr Square CASTLE_ROOK_TO[2][2] = {{5, 3}, {61, 59}};

// Colour and kind (0 short, 1 long) of a castling word 1, 2, 4 or 8.
inline Color castling_color(Move m) { return m >= 4 ? BLACK : WHITE; }
inline int castling_kind(Move m) { return (m == 2 || m == 8) ? 1 : 0; }

// Whether `us`, having just moved `piece` from `from` to `to` on `p` (an
// ordinary move: no castling, promotion or en-passant capture), checks the
// other king: the piece from its new square, or a slider of ours along the
// line through the square it left (a piece that stays on that line still
// blocks it). The same answer as attackers_of on the position after the
// move, for any position whose side not to move was not in check before
// it: our other pieces attack nothing they did not attack before.
inline bool move_gives_check(const Position& p, Color us, PieceType piece, Square from, Square to) {
  const Square king = p.king_square[us ^ 1];
  const Bitboard king_bit = square_bit(king);
  const Bitboard occupied = p.occupied;
  switch (piece) {
    case PAWN:
      if (pawn_attacks[to][us] & king_bit) return true;
      break;
    case KNIGHT:
      if (knight_attacks[to] & king_bit) return true;
      break;
    case BISHOP:
      if ((diagonal_rays[to] & king_bit) && !(between_squares[to][king] & occupied)) return true;
      break;
    case ROOK:
      if ((straight_rays[to] & king_bit) && !(between_squares[to][king] & occupied)) return true;
      break;
    case QUEEN:
      if (((diagonal_rays[to] | straight_rays[to]) & king_bit) &&
          !(between_squares[to][king] & occupied))
        return true;
      break;
    default:
      break;
  }
  const int line = line_direction[king][from];
  if (line == LINE_NONE || line_direction[king][to] == line) return false;
  const Bitboard* own = p.pieces[us];
  const Bitboard sliders = line >= LINE_ANTI ? own[BISHOP] | own[QUEEN] : own[ROOK] | own[QUEEN];
  return (line_attacks(king, line, occupied) & sliders) != 0;
}

// Plays a move word built by the generator or the move-text reader: the null
// move, a castling word or an ordinary move with correct fields. Tests
// nothing; callers keep undo_count below UNDO_DEPTH. With KNOWN_KEYS the
// new key and pawn key are the ones given (key_after_move's and
// pawn_key_after_move's for this move), not worked out again.
template <bool KNOWN_KEYS>
inline __attribute__((always_inline)) void play_move(Position& p, Move move, uint64_t known_key,
                                                     uint64_t known_pawn_key) {
  UndoRecord& u = p.undo[p.undo_count];
  u.move = move;
  u.key = p.key;
  u.pawn_key = p.pawn_key;
  u.pst_sum[0] = p.pst_sum[0];
  u.pst_sum[1] = p.pst_sum[1];
  u.halfmove_clock = p.halfmove_clock;
  u.ep_square = p.ep_square;
  u.castling_rights = p.castling_rights;
  u.in_check = p.in_check;

  const Color us = p.side_to_move;
  const Color them = us ^ 1;
  uint64_t key = p.key ^ zobrist_castle[p.castling_rights];
  p.undo_count += 1;
  p.halfmove_clock += 1;
  p.move_number += us;
  const int old_ep = p.ep_square;
  int new_ep = NO_SQUARE;
  if (old_ep != NO_SQUARE) key ^= zobrist_ep;

  if (move == NULL_MOVE) {
    // passes: only the side, the en-passant square and the clock change
  } else if (move <= 8) {
    const int kind = castling_kind(move);
    const Square k = p.castle_squares[us][2];
    const Square r = p.castle_squares[us][kind];
    const Square kd = CASTLE_KING_TO[us][kind];
    const Square rd = CASTLE_ROOK_TO[us][kind];
    // Both pieces leave before either is put down, so any coincidence of the
    // four squares (Chess960) comes out right.
    p.pieces[us][KING] ^= square_bit(k);
    p.pieces[us][ROOK] ^= square_bit(r);
    p.pieces[us][0] ^= square_bit(k) | square_bit(r);
    p.board[k] = 0;
    p.board[r] = 0;
    p.pieces[us][KING] |= square_bit(kd);
    p.pieces[us][ROOK] |= square_bit(rd);
    p.pieces[us][0] |= square_bit(kd) | square_bit(rd);
    p.board[kd] = KING;
    p.board[rd] = ROOK;
    key ^= zobrist_piece[us][KING - 1][k] ^ zobrist_piece[us][ROOK - 1][r] ^
           zobrist_piece[us][KING - 1][kd] ^ zobrist_piece[us][ROOK - 1][rd];
    p.pst_sum[us] += pst[us][KING - 1][kd] + pst[us][ROOK - 1][rd] - pst[us][KING - 1][k] -
                     pst[us][ROOK - 1][r];
    p.king_square[us] = (int8_t)kd;
    p.castling_rights &= ~(castle_bits[us][0] | castle_bits[us][1]);
  } else {
    const Square from = move_from(move);
    const Square to = move_to(move);
    const PieceType captured = move_captured(move);
    const PieceType piece = move_piece(move);
    const PieceType promotion = move_promotion(move);
    const Bitboard from_bit = square_bit(from);
    const Bitboard to_bit = square_bit(to);
    p.board[from] = 0;
    p.board[to] = (int8_t)piece;
    if (captured) {
      p.pieces[them][captured] ^= to_bit;
      p.pieces[them][0] ^= to_bit;
      const uint64_t ck = zobrist_piece[them][captured - 1][to];
      key ^= ck;
      if (!KNOWN_KEYS && captured == PAWN) p.pawn_key ^= ck;
      p.pst_sum[them] -= pst[them][captured - 1][to];
      p.material[them] -= piece_value[captured];
      p.halfmove_clock = 0;
      if (captured == ROOK) {
        if (to == p.castle_squares[them][0])
          p.castling_rights &= ~castle_bits[them][0];
        else if (to == p.castle_squares[them][1])
          p.castling_rights &= ~castle_bits[them][1];
      }
    }
    if (piece == PAWN) {
      const uint64_t fk = zobrist_piece[us][PAWN - 1][from];
      p.pieces[us][PAWN] ^= from_bit;
      key ^= fk;
      if (!KNOWN_KEYS) p.pawn_key ^= fk;
      p.pst_sum[us] -= pst[us][PAWN - 1][from];
      if (promotion) {
        p.pieces[us][promotion] |= to_bit;
        p.board[to] = (int8_t)promotion;
        key ^= zobrist_piece[us][promotion - 1][to];
        p.material[us] += piece_value[promotion] - 100;
        p.pst_sum[us] += pst[us][promotion - 1][to];
      } else {
        const uint64_t tk = zobrist_piece[us][PAWN - 1][to];
        p.pieces[us][PAWN] |= to_bit;
        key ^= tk;
        if (!KNOWN_KEYS) p.pawn_key ^= tk;
        p.pst_sum[us] += pst[us][PAWN - 1][to];
        if (to == old_ep) {
          const Square x = to + pawn_behind[us];
          const Bitboard x_bit = square_bit(x);
          const uint64_t xk = zobrist_piece[them][PAWN - 1][x];
          p.pieces[them][PAWN] ^= x_bit;
          p.pieces[them][0] ^= x_bit;
          p.board[x] = 0;
          key ^= xk;
          if (!KNOWN_KEYS) p.pawn_key ^= xk;
          p.pst_sum[them] -= pst[them][PAWN - 1][x];
          p.material[them] -= 100;
        } else if (move & EP_CHANCE) {
          key ^= zobrist_ep;
          new_ep = to + pawn_behind[us];
        }
      }
      p.pieces[us][0] ^= from_bit | to_bit;
      p.halfmove_clock = 0;
    } else {
      p.pieces[us][piece] ^= from_bit | to_bit;
      p.pieces[us][0] ^= from_bit | to_bit;
      key ^= zobrist_piece[us][piece - 1][from] ^ zobrist_piece[us][piece - 1][to];
      p.pst_sum[us] += pst[us][piece - 1][to] - pst[us][piece - 1][from];
      if (piece == ROOK) {
        if (from == p.castle_squares[us][0])
          p.castling_rights &= ~castle_bits[us][0];
        else if (from == p.castle_squares[us][1])
          p.castling_rights &= ~castle_bits[us][1];
      } else if (piece == KING) {
        p.king_square[us] = (int8_t)to;
        p.castling_rights &= ~(castle_bits[us][0] | castle_bits[us][1]);
      }
    }
  }

  p.occupied = p.pieces[0][0] | p.pieces[1][0];
  p.ep_square = new_ep;
  p.side_to_move = them;
  if (KNOWN_KEYS) {
    p.key = known_key;
    p.pawn_key = known_pawn_key;
  } else {
    p.key = key ^ zobrist_side ^ zobrist_castle[p.castling_rights];
  }
  if (move > 8 && !move_promotion(move) && !(move_piece(move) == PAWN && move_to(move) == old_ep))
    p.in_check = move_gives_check(p, us, move_piece(move), move_from(move), move_to(move));
  else
    p.in_check = attackers_of(us, p.king_square[them], p) != 0;
}

inline void make_move(Position& p, Move move) { play_move<false>(p, move, 0, 0); }

// make_move with the keys it would give already known.
inline void make_move_keyed(Position& p, Move move, uint64_t key, uint64_t pawn_key) {
  play_move<true>(p, move, key, pawn_key);
}

// The key make_move(p, move) would give, without making the move: lets a
// search start loading the child's table entries before it plays the move.
inline uint64_t key_after_move(const Position& p, Move move) {
  const Color us = p.side_to_move;
  const Color them = us ^ 1;
  uint64_t key = p.key ^ zobrist_side ^ zobrist_castle[p.castling_rights];
  if (p.ep_square != NO_SQUARE) key ^= zobrist_ep;
  int rights = p.castling_rights;
  if (move == NULL_MOVE) {
  } else if (move <= 8) {
    const int kind = castling_kind(move);
    key ^= zobrist_piece[us][KING - 1][p.castle_squares[us][2]] ^
           zobrist_piece[us][ROOK - 1][p.castle_squares[us][kind]] ^
           zobrist_piece[us][KING - 1][CASTLE_KING_TO[us][kind]] ^
           zobrist_piece[us][ROOK - 1][CASTLE_ROOK_TO[us][kind]];
    rights &= ~(castle_bits[us][0] | castle_bits[us][1]);
  } else {
    const Square from = move_from(move);
    const Square to = move_to(move);
    const PieceType captured = move_captured(move);
    const PieceType piece = move_piece(move);
    if (captured) {
      key ^= zobrist_piece[them][captured - 1][to];
      if (captured == ROOK) {
        if (to == p.castle_squares[them][0])
          rights &= ~castle_bits[them][0];
        else if (to == p.castle_squares[them][1])
          rights &= ~castle_bits[them][1];
      }
    }
    if (piece == PAWN) {
      const PieceType promotion = move_promotion(move);
      const PieceType arriving = promotion ? promotion : PAWN;
      key ^= zobrist_piece[us][PAWN - 1][from] ^ zobrist_piece[us][arriving - 1][to];
      if (!promotion && to == p.ep_square)
        key ^= zobrist_piece[them][PAWN - 1][to + pawn_behind[us]];
      else if (move & EP_CHANCE)
        key ^= zobrist_ep;
    } else {
      key ^= zobrist_piece[us][piece - 1][from] ^ zobrist_piece[us][piece - 1][to];
      if (piece == ROOK) {
        if (from == p.castle_squares[us][0])
          rights &= ~castle_bits[us][0];
        else if (from == p.castle_squares[us][1])
          rights &= ~castle_bits[us][1];
      } else if (piece == KING) {
        rights &= ~(castle_bits[us][0] | castle_bits[us][1]);
      }
    }
  }
  return key ^ zobrist_castle[rights];
}

// The pawn key make_move(p, move) would give, without making the move: only
// pawn moves and captures of pawns (en passant too) change it.
inline uint64_t pawn_key_after_move(const Position& p, Move move) {
  uint64_t key = p.pawn_key;
  if (move <= 8) return key;  // the null move and castling
  const Color us = p.side_to_move;
  const Square to = move_to(move);
  if (move_captured(move) == PAWN) key ^= zobrist_piece[us ^ 1][PAWN - 1][to];
  if (move_piece(move) == PAWN) {
    key ^= zobrist_piece[us][PAWN - 1][move_from(move)];
    if (!move_promotion(move)) {
      key ^= zobrist_piece[us][PAWN - 1][to];
      if (to == p.ep_square) key ^= zobrist_piece[us ^ 1][PAWN - 1][to + pawn_behind[us]];
    }
  }
  return key;
}

// Takes back the move in undo[undo_count - 1]; undo_count must be above 0.
inline void unmake_move(Position& p) {
  const Color mover = p.side_to_move ^ 1;
  const Color other = p.side_to_move;
  p.move_number -= mover;
  p.undo_count -= 1;
  const UndoRecord& u = p.undo[p.undo_count];
  p.key = u.key;
  p.pawn_key = u.pawn_key;
  p.pst_sum[0] = u.pst_sum[0];
  p.pst_sum[1] = u.pst_sum[1];
  p.halfmove_clock = u.halfmove_clock;
  p.ep_square = u.ep_square;
  p.castling_rights = u.castling_rights;
  p.in_check = u.in_check;
  const Move move = u.move;

  if (move == NULL_MOVE) {
  } else if (move <= 8) {
    const int kind = castling_kind(move);
    const Square k = p.castle_squares[mover][2];
    const Square r = p.castle_squares[mover][kind];
    const Square kd = CASTLE_KING_TO[mover][kind];
    const Square rd = CASTLE_ROOK_TO[mover][kind];
    p.pieces[mover][KING] ^= square_bit(kd);
    p.pieces[mover][ROOK] ^= square_bit(rd);
    p.pieces[mover][0] ^= square_bit(kd) | square_bit(rd);
    p.board[kd] = 0;
    p.board[rd] = 0;
    p.pieces[mover][KING] |= square_bit(k);
    p.pieces[mover][ROOK] |= square_bit(r);
    p.pieces[mover][0] |= square_bit(k) | square_bit(r);
    p.board[k] = KING;
    p.board[r] = ROOK;
    p.king_square[mover] = (int8_t)k;
  } else {
    const Square from = move_from(move);
    const Square to = move_to(move);
    const PieceType captured = move_captured(move);
    const PieceType piece = move_piece(move);
    const PieceType promotion = move_promotion(move);
    const Bitboard from_bit = square_bit(from);
    const Bitboard to_bit = square_bit(to);
    p.board[from] = (int8_t)piece;
    p.board[to] = (int8_t)captured;
    if (captured) {
      p.pieces[other][captured] |= to_bit;
      p.pieces[other][0] |= to_bit;
      p.material[other] += piece_value[captured];
    }
    p.pieces[mover][0] ^= from_bit | to_bit;
    if (piece == PAWN && promotion) {
      p.pieces[mover][PAWN] |= from_bit;
      p.pieces[mover][promotion] ^= to_bit;
      p.material[mover] += 100 - piece_value[promotion];
    } else {
      p.pieces[mover][piece] ^= from_bit | to_bit;
      if (piece == KING) {
        p.king_square[mover] = (int8_t)from;
      } else if (piece == PAWN && to == p.ep_square) {
        const Square x = to + pawn_behind[mover];
        p.pieces[other][PAWN] |= square_bit(x);
        p.pieces[other][0] |= square_bit(x);
        p.board[x] = PAWN;
        p.material[other] += 100;
      }
    }
  }
  p.occupied = p.pieces[0][0] | p.pieces[1][0];
  p.side_to_move = mover;
}
