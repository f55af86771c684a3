// A slow move generator of its own, to check the engine's against: a plain
// board of 64 squares, rays walked square by square, and every candidate
// move tried on a copy of that board and kept when it leaves its own king
// unattacked. It shares nothing with the engine's generator but the move
// word layout and the castling squares kept in the Position.
#pragma once

#include <algorithm>
#include <vector>

#include "core/makemove.h"
#include "core/position.h"
#include "core/types.h"

struct RefBoard {
  int8_t piece[64];   // PieceType, 0 when empty
  int8_t colour[64];  // meaningful where piece is not 0
};

inline RefBoard ref_board_of(const Position& p) {
  RefBoard b;
  for (Square s = 0; s < 64; s++) {
    b.piece[s] = p.board[s];
    b.colour[s] = (p.pieces[BLACK][0] >> s) & 1 ? BLACK : WHITE;
  }
  return b;
}

inline bool ref_same_board(const RefBoard& a, const RefBoard& b) {
  for (Square s = 0; s < 64; s++)
    if (a.piece[s] != b.piece[s] || (a.piece[s] && a.colour[s] != b.colour[s])) return false;
  return true;
}

constexpr int REF_KNIGHT_STEPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int REF_KING_STEPS[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

inline bool ref_on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

inline bool ref_holds(const RefBoard& b, int file, int rank, Color c, PieceType t) {
  const Square s = rank * 8 + file;
  return ref_on_board(file, rank) && b.piece[s] == t && b.colour[s] == c;
}

// Whether a piece of `by` attacks square s.
inline bool ref_attacked(const RefBoard& b, Square s, Color by) {
  const int file = s & 7, rank = s >> 3;
  const int forward = by == WHITE ? 1 : -1;
  if (ref_holds(b, file - 1, rank - forward, by, PAWN) || ref_holds(b, file + 1, rank - forward, by, PAWN))
    return true;
  for (const auto& d : REF_KNIGHT_STEPS)
    if (ref_holds(b, file + d[0], rank + d[1], by, KNIGHT)) return true;
  for (const auto& d : REF_KING_STEPS)
    if (ref_holds(b, file + d[0], rank + d[1], by, KING)) return true;
  for (int i = 0; i < 8; i++) {
    const bool straight = REF_KING_STEPS[i][0] == 0 || REF_KING_STEPS[i][1] == 0;
    int f = file + REF_KING_STEPS[i][0], r = rank + REF_KING_STEPS[i][1];
    for (; ref_on_board(f, r); f += REF_KING_STEPS[i][0], r += REF_KING_STEPS[i][1]) {
      const Square t = r * 8 + f;
      if (!b.piece[t]) continue;
      if (b.colour[t] == by &&
          (b.piece[t] == QUEEN || b.piece[t] == (straight ? ROOK : BISHOP)))
        return true;
      break;
    }
  }
  return false;
}

inline Square ref_king(const RefBoard& b, Color c) {
  for (Square s = 0; s < 64; s++)
    if (b.piece[s] == KING && b.colour[s] == c) return s;
  return NO_SQUARE;
}

// The board after move m by the side to move of p.
inline RefBoard ref_after(const RefBoard& before, const Position& p, Move m) {
  RefBoard b = before;
  const Color us = p.side_to_move;
  if (is_castling(m)) {
    const int kind = castling_kind(m);
    const Square king = p.castle_squares[us][2], rook = p.castle_squares[us][kind];
    b.piece[king] = b.piece[rook] = NONE;
    const Square king_to = (us == WHITE ? 0 : 56) + (kind == 0 ? 6 : 2);
    const Square rook_to = (us == WHITE ? 0 : 56) + (kind == 0 ? 5 : 3);
    b.piece[king_to] = KING;
    b.piece[rook_to] = ROOK;
    b.colour[king_to] = b.colour[rook_to] = (int8_t)us;
    return b;
  }
  const Square from = move_from(m), to = move_to(m);
  const PieceType piece = b.piece[from];
  if (piece == PAWN && to == p.ep_square) b.piece[to + (us == WHITE ? -8 : 8)] = NONE;
  b.piece[to] = (int8_t)(move_promotion(m) ? move_promotion(m) : piece);
  b.colour[to] = (int8_t)us;
  b.piece[from] = NONE;
  return b;
}

// The en-passant chance of a double push from `from` to `to`: an enemy pawn
// beside `to` could take, unless it is the only one and taking would open
// the rank between its king and a rook or queen of the pusher.
inline bool ref_ep_chance(const RefBoard& b, Color us, Square to) {
  const Color them = us ^ 1;
  const int file = to & 7, rank = to >> 3;
  int takers = 0, taker = -1;
  for (int df : {-1, 1})
    if (ref_holds(b, file + df, rank, them, PAWN)) takers++, taker = file + df;
  if (takers != 1) return takers > 1;
  // What the rank shows from the taker's square, the pushing pawn not yet there.
  bool king = false, slider = false;
  for (int step : {-1, 1}) {
    for (int f = taker + step; f >= 0 && f < 8; f += step) {
      const Square s = rank * 8 + f;
      if (s == to || !b.piece[s]) continue;
      if (b.piece[s] == KING && b.colour[s] == them) king = true;
      if ((b.piece[s] == ROOK || b.piece[s] == QUEEN) && b.colour[s] == us) slider = true;
      break;
    }
  }
  return !(king && slider);
}

// Every legal move word of p, sorted.
inline std::vector<Move> reference_moves(const Position& p) {
  const RefBoard b = ref_board_of(p);
  const Color us = p.side_to_move, them = us ^ 1;
  std::vector<Move> candidates;
  auto add = [&](Square from, Square to, PieceType promotion) {
    const PieceType captured = b.piece[to] && b.colour[to] == them ? b.piece[to] : NONE;
    candidates.push_back(make_move_word(from, to, captured, b.piece[from], promotion));
  };
  auto add_unless_own = [&](Square from, int file, int rank) {
    if (!ref_on_board(file, rank)) return false;
    const Square to = rank * 8 + file;
    if (b.piece[to] && b.colour[to] == us) return false;
    add(from, to, NONE);
    return b.piece[to] == NONE;
  };
  for (Square from = 0; from < 64; from++) {
    if (!b.piece[from] || b.colour[from] != us) continue;
    const int file = from & 7, rank = from >> 3;
    const PieceType piece = b.piece[from];
    if (piece == PAWN) {
      const int forward = us == WHITE ? 1 : -1;
      const int last_rank = us == WHITE ? 7 : 0;
      auto add_pawn = [&](Square to) {
        if ((to >> 3) == last_rank)
          for (PieceType t : {KNIGHT, BISHOP, ROOK, QUEEN}) add(from, to, t);
        else
          add(from, to, NONE);
      };
      const Square one = from + 8 * forward;
      if (ref_on_board(file, rank + forward) && !b.piece[one]) {
        add_pawn(one);
        const Square two = one + 8 * forward;
        if (rank == (us == WHITE ? 1 : 6) && !b.piece[two]) {
          add(from, two, NONE);
          if (ref_ep_chance(b, us, two)) candidates.back() |= EP_CHANCE;
        }
      }
      for (int df : {-1, 1}) {
        if (!ref_on_board(file + df, rank + forward)) continue;
        const Square to = one + df;
        if (b.piece[to] && b.colour[to] == them) add_pawn(to);
        else if (to == p.ep_square && !b.piece[to]) add(from, to, NONE);
      }
    } else if (piece == KNIGHT || piece == KING) {
      for (const auto& d : piece == KNIGHT ? REF_KNIGHT_STEPS : REF_KING_STEPS)
        add_unless_own(from, file + d[0], rank + d[1]);
    } else {
      for (int i = 0; i < 8; i++) {
        const bool straight = REF_KING_STEPS[i][0] == 0 || REF_KING_STEPS[i][1] == 0;
        if ((straight && piece == BISHOP) || (!straight && piece == ROOK)) continue;
        int f = file + REF_KING_STEPS[i][0], r = rank + REF_KING_STEPS[i][1];
        while (add_unless_own(from, f, r)) f += REF_KING_STEPS[i][0], r += REF_KING_STEPS[i][1];
      }
    }
  }
  // Castling: both pieces on their squares, every square either of them
  // crosses or reaches empty but for the two of them, the king's way (its
  // start and end included) unattacked.
  const Square king = p.castle_squares[us][2];
  for (int kind = 0; kind < 2; kind++) {
    if (!(p.castling_rights & castle_bits[us][kind]) || king == NO_SQUARE) continue;
    const Square rook = p.castle_squares[us][kind];
    if (rook == NO_SQUARE || b.piece[king] != KING || b.colour[king] != us || b.piece[rook] != ROOK ||
        b.colour[rook] != us)
      continue;
    const Square king_to = (us == WHITE ? 0 : 56) + (kind == 0 ? 6 : 2);
    const Square rook_to = (us == WHITE ? 0 : 56) + (kind == 0 ? 5 : 3);
    bool ok = true;
    for (Square s = std::min({king, king_to, rook, rook_to}); s <= std::max({king, king_to, rook, rook_to}); s++) {
      const bool crossed = (s >= std::min(king, king_to) && s <= std::max(king, king_to)) ||
                           (s >= std::min(rook, rook_to) && s <= std::max(rook, rook_to));
      if (crossed && s != king && s != rook && b.piece[s]) ok = false;
      if (s >= std::min(king, king_to) && s <= std::max(king, king_to) && ref_attacked(b, s, them)) ok = false;
    }
    if (ok) candidates.push_back((Move)castle_bits[us][kind]);
  }
  std::vector<Move> legal;
  for (Move m : candidates) {
    const RefBoard after = ref_after(b, p, m);
    if (!ref_attacked(after, ref_king(after, us), them)) legal.push_back(m);
  }
  std::sort(legal.begin(), legal.end());
  return legal;
}
