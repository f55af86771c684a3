// The perft walk's own board and move rules. A walk only counts, so below
// its root it plays on a board of bitboards alone: each move is made on a
// copy of its parent (nothing to take back), with the position key kept
// only where the table of counts needs it. Every node builds its masks once
// (the checking pieces and the squares that answer a check, the pin lines
// along ranks and files and along diagonals, the squares the enemy attacks
// with the king lifted), and every legality question of the node is then a
// mask operation: the last ply is counted from target sets with one pop
// count per set (and one more for the captures among them where the kind
// columns are kept), in check as well as out of it, without a move list.
// The side to move is a template parameter, so pawn directions, ranks and
// colours are constants of the code.
#pragma once

#include <cstdint>

#include "core/bitboard.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"
#include "tools/walk_bits.h"

// Bitboards of a position and what moves change besides them. The king of
// each colour is kept as a square (its bit is in the colour's set only).
struct WalkBoard {
  StoredBits pieces[2][6];  // [colour][0] all of the colour, [PAWN..QUEEN] by type
  uint64_t key;             // the position key, kept only when the table is on
  int8_t king[2];
  int8_t ep_square;  // NO_SQUARE, or where a pawn of the side to move may take en passant
  uint8_t rights;    // castling-right bits
  uint8_t side;      // colour to move (read where the walk enters the board)
};

inline WalkBits walk_occupied(const WalkBoard& b) { return b.pieces[0][0] | b.pieces[1][0]; }

// What a walk's positions share: the castling squares (no move changes
// them) and what follows from them.
struct WalkRules {
  uint8_t rights_kept[64];  // rights left after a move from or to the square
  int8_t rook_from[2][2];   // castling rook squares by colour and kind (0 short, 1 long)
  CastlePath path[2][2];    // squares that must be empty and safe to castle
};

// The board and rules of a position of the engine.
void walk_board_of(const Position& p, WalkBoard& b, WalkRules& r);

// A move of the walk: to (bits 0-5), from (6-11), piece (12-14), promotion
// (15-17) and what else it does (18-19: an en-passant capture, a double
// push, or castling, the castling kind in bit 20).
typedef uint32_t WalkMove;
enum : uint32_t { WALK_EP = 1u << 18, WALK_DOUBLE = 2u << 18, WALK_CASTLE = 3u << 18 };
constexpr uint32_t WALK_SPECIAL = 3u << 18;
constexpr uint32_t WALK_LONG = 1u << 20;

inline WalkMove walk_move(Square from, Square to, PieceType piece) {
  return (WalkMove)to | ((WalkMove)from << 6) | ((WalkMove)piece << 12);
}

namespace walk_detail {

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard RANK_1 = 0xffull;

// Ranks seen from a colour: relative rank 0 is its back rank.
template <Color US>
constexpr Bitboard relative_rank(int r) {
  return US == WHITE ? RANK_1 << (8 * r) : RANK_1 << (8 * (7 - r));
}

// Squares one step forward, and forward towards the a-file and the h-file.
template <Color US>
inline WalkBits forward(WalkBits b) {
  return US == WHITE ? shift_up<8>(b) : shift_down<8>(b);
}
template <Color US>
inline WalkBits forward_west(WalkBits b) {
  return US == WHITE ? shift_up<7>(b & ~FILE_A) : shift_down<9>(b & ~FILE_A);
}
template <Color US>
inline WalkBits forward_east(WalkBits b) {
  return US == WHITE ? shift_up<9>(b & ~FILE_H) : shift_down<7>(b & ~FILE_H);
}
template <Color US>
constexpr int FORWARD = US == WHITE ? 8 : -8;

// The per-node masks. Out of check check_mask is every square; in single
// check it is the checker and the squares between it and the king; in
// double check it is empty (only the king moves).
struct NodeMasks {
  WalkBits checkers;
  WalkBits check_mask;
  WalkBits pin_straight;  // pin lines (pinner included) along ranks and files
  WalkBits pin_diagonal;  // ... and along diagonals
  WalkBits attacked;      // squares the enemy attacks, our king lifted, where
                          // the king may go: its targets and castling squares
};

// Adds the enemy sliders on the king's lines to the checkers (nothing
// between) or to the pin lines (one piece of ours between).
inline void add_line_pieces(Square king, WalkBits candidates, WalkBits occupied, WalkBits own,
                            WalkBits& checkers, WalkBits& check_mask, WalkBits& pins) {
  for_each_square(candidates, [&](Square s) ALWAYS_INLINE {
    const WalkBits between = between_squares[king][s];
    const WalkBits line = between | walk_square(s);
    const WalkBits blockers = between & occupied;
    if (!blockers) {
      checkers |= walk_square(s);
      check_mask |= line;
    } else if (!several_bits(blockers) && (blockers & own)) {
      pins |= line;
    }
  });
}

// The squares the side THEM attacks on `occupied`.
template <Color THEM, int METHOD>
inline WalkBits attacks_of(const WalkBoard& b, WalkBits occupied) {
  const StoredBits* e = b.pieces[THEM];
  WalkBits a = forward_west<THEM>(e[PAWN]) | forward_east<THEM>(e[PAWN]) |
               WalkBits(king_attacks[b.king[THEM]]);
  for_each_square(e[KNIGHT], [&](Square s) ALWAYS_INLINE { a |= knight_attacks[s]; });
  for_each_square(e[BISHOP] | e[QUEEN],
                  [&](Square s) ALWAYS_INLINE { a |= walk_bishop_attacks<METHOD>(s, occupied); });
  for_each_square(e[ROOK] | e[QUEEN],
                  [&](Square s) ALWAYS_INLINE { a |= walk_rook_attacks<METHOD>(s, occupied); });
  return a;
}

template <Color US, int METHOD>
inline __attribute__((always_inline)) NodeMasks node_masks(const WalkBoard& b, const WalkRules& r) {
  constexpr Color THEM = US ^ 1;
  const Square king = b.king[US];
  const WalkBits occupied = walk_occupied(b);
  const WalkBits own = b.pieces[US][0];
  const StoredBits* e = b.pieces[THEM];
  NodeMasks m;
  m.checkers = (knight_attacks[king] & e[KNIGHT]) | (pawn_attacks[king][US] & e[PAWN]);
  WalkBits mask = m.checkers;
  m.pin_straight = 0;
  m.pin_diagonal = 0;
  add_line_pieces(king, (e[ROOK] | e[QUEEN]) & straight_rays[king], occupied, own, m.checkers, mask,
                  m.pin_straight);
  add_line_pieces(king, (e[BISHOP] | e[QUEEN]) & diagonal_rays[king], occupied, own, m.checkers,
                  mask, m.pin_diagonal);
  m.check_mask = !m.checkers               ? WalkBits(~(Bitboard)0)
                 : several_bits(m.checkers) ? WalkBits(0)
                                            : mask;
  // The attacked set is looked at only for the king's targets and the
  // squares of a castling whose path is empty: with none of them it is
  // left empty.
  bool needed = has_bits(king_attacks[king] & ~own);
  if (!needed && (b.rights & (castle_bits[US][0] | castle_bits[US][1])) && !m.checkers)
    needed = ((b.rights & castle_bits[US][0]) && !(occupied & r.path[US][0].must_be_empty)) ||
             ((b.rights & castle_bits[US][1]) && !(occupied & r.path[US][1].must_be_empty));
  m.attacked = needed ? attacks_of<THEM, METHOD>(b, occupied ^ walk_square(king)) : WalkBits(0);
  return m;
}

// Whether the pawn of US on `from` may take en passant: with both pawns
// gone and ours on the en-passant square, nothing attacks the king. Exact
// for any position, set-up ones included (a capture that blocks a check,
// one that opens a line through either pawn's square).
template <Color US, int METHOD>
inline bool ep_capture_legal(const WalkBoard& b, Square from) {
  constexpr Color THEM = US ^ 1;
  const Square ep = b.ep_square;
  const WalkBits passed = walk_square(ep - FORWARD<US>);
  const Square king = b.king[US];
  const WalkBits occupied = (walk_occupied(b) ^ walk_square(from) ^ passed) | walk_square(ep);
  const StoredBits* e = b.pieces[THEM];
  return !((knight_attacks[king] & e[KNIGHT]) | (pawn_attacks[king][US] & e[PAWN] & ~passed) |
           (walk_rook_attacks<METHOD>(king, occupied) & (e[ROOK] | e[QUEEN])) |
           (walk_bishop_attacks<METHOD>(king, occupied) & (e[BISHOP] | e[QUEEN])));
}

// The castling moves of US, not in check: the right, an empty path, and no
// square the king crosses attacked with king and rook lifted. The node's
// attacked set has the king lifted already; the rook matters only where an
// enemy rook or queen stands on our back rank (Chess960), and is then
// lifted for a test of its own.
template <Color US, int METHOD>
inline __attribute__((always_inline)) uint32_t castling_moves(const WalkBoard& b,
                                                              const WalkRules& r,
                                                              const NodeMasks& m, bool* legal) {
  constexpr Color THEM = US ^ 1;
  const WalkBits occupied = walk_occupied(b);
  uint32_t count = 0;
  for (int kind = 0; kind < 2; kind++) {
    legal[kind] = false;
    if (!(b.rights & castle_bits[US][kind])) continue;
    const CastlePath& path = r.path[US][kind];
    if ((occupied & path.must_be_empty) || (m.attacked & path.must_be_safe)) continue;
    const StoredBits* e = b.pieces[THEM];
    const WalkBits straight = e[ROOK] | e[QUEEN];
    if (straight & relative_rank<US>(0)) {
      const WalkBits lifted =
          occupied & ~walk_square(b.king[US]) & ~walk_square(r.rook_from[US][kind]);
      bool attacked = false;
      for_each_square(path.must_be_safe, [&](Square s) ALWAYS_INLINE {
        attacked |= has_bits(walk_rook_attacks<METHOD>(s, lifted) & straight);
      });
      if (attacked) continue;
    }
    legal[kind] = true;
    count++;
  }
  return count;
}

// Where the pawns of US go, pins and check applied: single and double
// pushes (a pawn pinned along its file stays on it), and captures towards
// the a-file and the h-file (a pawn pinned along a diagonal takes the
// pinner only), en passant apart.
struct PawnTargets {
  WalkBits single, double_push, west, east;
};

template <Color US>
inline PawnTargets pawn_targets(const WalkBoard& b, const NodeMasks& m, WalkBits occupied) {
  const WalkBits pawns = b.pieces[US][PAWN];
  const WalkBits empty = ~occupied;
  const WalkBits pushers = pawns & ~m.pin_diagonal;
  const WalkBits single = (forward<US>(pushers & ~m.pin_straight) |
                           (forward<US>(pushers & m.pin_straight) & m.pin_straight)) &
                          empty;
  const WalkBits takers = pawns & ~m.pin_straight;
  const WalkBits free_takers = takers & ~m.pin_diagonal;
  const WalkBits pinned_takers = takers & m.pin_diagonal;
  const WalkBits capturable = b.pieces[US ^ 1][0] & m.check_mask;
  PawnTargets t;
  t.double_push = forward<US>(single & relative_rank<US>(2)) & empty & m.check_mask;
  t.single = single & m.check_mask;
  t.west = (forward_west<US>(free_takers) | (forward_west<US>(pinned_takers) & m.pin_diagonal)) &
           capturable;
  t.east = (forward_east<US>(free_takers) | (forward_east<US>(pinned_takers) & m.pin_diagonal)) &
           capturable;
  return t;
}

}  // namespace walk_detail

// Counts the moves of pieces to the squares of their attack sets that are
// targets, and with KINDS those that capture.
template <bool KINDS, bool POPCNT>
struct TargetCounter {
  WalkBits targets, enemy;

  ALWAYS_INLINE void add(WalkBits attacks, uint32_t& all, uint32_t& captures) const {
    const WalkBits t = attacks & targets;
    all += count_bits<POPCNT>(t);
    if (KINDS) captures += count_bits<POPCNT>(t & enemy);
  }
};

// The moves of a node by kind, in 32-bit sums (a node's leaves two plies
// down are at most MAX_MOVES squared). `all` is every move; the quiet moves
// are what the others leave.
struct LeafCounts {
  uint32_t all, captures, promotions, castles, en_passant;
};

// Counts the moves of the side to move US in `b` into c, with the node's
// masks m: every move in `all`; with KINDS also the captures (en passant
// apart), promotions (capturing or not), castling moves and en-passant
// captures.
template <Color US, bool KINDS, bool POPCNT, int METHOD>
inline __attribute__((always_inline)) void count_walk_moves(const WalkBoard& b, const WalkRules& r,
                                                            const walk_detail::NodeMasks& m,
                                                            LeafCounts& c) {
  using namespace walk_detail;
  constexpr Color THEM = US ^ 1;
  const WalkBits own = b.pieces[US][0];
  const WalkBits enemy = b.pieces[THEM][0];
  const WalkBits occupied = own | enemy;
  const Square king = b.king[US];
  uint32_t all = 0, captures = 0;

  const WalkBits king_targets = king_attacks[king] & ~own & ~m.attacked;
  all += count_bits<POPCNT>(king_targets);
  if (KINDS) captures += count_bits<POPCNT>(king_targets & enemy);

  if (m.check_mask) {
    const WalkBits targets = ~own & m.check_mask;
    const WalkBits pinned = m.pin_straight | m.pin_diagonal;

    const WalkBits pawns = b.pieces[US][PAWN];
    const PawnTargets p = pawn_targets<US>(b, m, occupied);
    const WalkBits single_ok = p.single, double_push = p.double_push, west = p.west, east = p.east;
    if (pawns & relative_rank<US>(6)) {
      constexpr Bitboard LAST = relative_rank<US>(7);
      const uint32_t promoting = count_bits<POPCNT>(single_ok & LAST) +
                                 count_bits<POPCNT>(west & LAST) + count_bits<POPCNT>(east & LAST);
      all += 4 * promoting;
      const uint32_t pawn_captures =
          count_bits<POPCNT>(west & ~LAST) + count_bits<POPCNT>(east & ~LAST);
      all +=
          count_bits<POPCNT>(single_ok & ~LAST) + count_bits<POPCNT>(double_push) + pawn_captures;
      if (KINDS) {
        c.promotions += 4 * promoting;
        captures += pawn_captures;
      }
    } else {
      const uint32_t pawn_captures = count_bits<POPCNT>(west) + count_bits<POPCNT>(east);
      all += count_bits<POPCNT>(single_ok) + count_bits<POPCNT>(double_push) + pawn_captures;
      if (KINDS) captures += pawn_captures;
    }
    if (b.ep_square != NO_SQUARE) {
      uint32_t ep = 0;
      for_each_square(pawn_attacks[b.ep_square][THEM] & pawns, [&](Square from) ALWAYS_INLINE {
        ep += ep_capture_legal<US, METHOD>(b, from);
      });
      all += ep;
      if (KINDS) c.en_passant += ep;
    }

    // Knights, then the pieces that move along diagonals (bishops, queens),
    // then along ranks and files (rooks, queens): a queen is counted as a
    // bishop and a rook, whose targets never overlap. A piece pinned along
    // one kind of line moves along that line only, and never along the
    // other kind.
    const TargetCounter<KINDS, POPCNT> counter = {targets, enemy};
    for_each_square(b.pieces[US][KNIGHT] & ~pinned,
                    [&](Square s) ALWAYS_INLINE { counter.add(knight_attacks[s], all, captures); });
    const WalkBits diagonal = (b.pieces[US][BISHOP] | b.pieces[US][QUEEN]) & ~m.pin_straight;
    const WalkBits straight = (b.pieces[US][ROOK] | b.pieces[US][QUEEN]) & ~m.pin_diagonal;
    for_each_square(diagonal & ~m.pin_diagonal, [&](Square s) ALWAYS_INLINE {
      counter.add(walk_bishop_attacks<METHOD>(s, occupied), all, captures);
    });
    for_each_square(straight & ~m.pin_straight, [&](Square s) ALWAYS_INLINE {
      counter.add(walk_rook_attacks<METHOD>(s, occupied), all, captures);
    });
    for_each_square((diagonal & m.pin_diagonal) | (straight & m.pin_straight),
                    [&](Square s) ALWAYS_INLINE {
                      counter.add((walk_square(s) & m.pin_diagonal)
                                      ? walk_bishop_attacks<METHOD>(s, occupied) & m.pin_diagonal
                                      : walk_rook_attacks<METHOD>(s, occupied) & m.pin_straight,
                                  all, captures);
                    });

    if (!m.checkers && (b.rights & (castle_bits[US][0] | castle_bits[US][1]))) {
      bool legal[2];
      const uint32_t castles = castling_moves<US, METHOD>(b, r, m, legal);
      all += castles;
      if (KINDS) c.castles += castles;
    }
  }
  c.all += all;
  if (KINDS) c.captures += captures;
}

// Writes the moves of US in `b` to `out` (room for MAX_MOVES) and returns
// how many there are; the order is the walk's own.
template <Color US, int METHOD>
inline int generate_walk_moves(const WalkBoard& b, const WalkRules& r,
                                             const walk_detail::NodeMasks& m, WalkMove* out) {
  using namespace walk_detail;
  constexpr Color THEM = US ^ 1;
  const WalkBits own = b.pieces[US][0];
  const WalkBits enemy = b.pieces[THEM][0];
  const WalkBits occupied = own | enemy;
  const Square king = b.king[US];
  WalkMove* o = out;
  auto add_targets = [&](Square from, PieceType piece, WalkBits t) ALWAYS_INLINE {
    const WalkMove base = walk_move(from, 0, piece);
    for_each_square(t, [&](Square to) ALWAYS_INLINE { *o++ = base | (WalkMove)to; });
  };

  add_targets(king, KING, king_attacks[king] & ~own & ~m.attacked);
  if (m.check_mask) {
    const WalkBits targets = ~own & m.check_mask;
    const WalkBits pinned = m.pin_straight | m.pin_diagonal;

    const WalkBits pawns = b.pieces[US][PAWN];
    const PawnTargets p = pawn_targets<US>(b, m, occupied);
    constexpr Bitboard LAST = relative_rank<US>(7);
    // Pawn moves by destination, the step back to the pawn fixed per set.
    auto add_pawn_moves = [&](WalkBits to_set, int back) ALWAYS_INLINE {
      for_each_square(to_set & ~LAST,
                      [&](Square to) ALWAYS_INLINE { *o++ = walk_move(to - back, to, PAWN); });
      for_each_square(to_set & LAST, [&](Square to) ALWAYS_INLINE {
        const WalkMove base = walk_move(to - back, to, PAWN);
        *o++ = base | (QUEEN << 15);
        *o++ = base | (ROOK << 15);
        *o++ = base | (BISHOP << 15);
        *o++ = base | (KNIGHT << 15);
      });
    };
    add_pawn_moves(p.single, FORWARD<US>);
    for_each_square(p.double_push, [&](Square to) ALWAYS_INLINE {
      *o++ = walk_move(to - 2 * FORWARD<US>, to, PAWN) | WALK_DOUBLE;
    });
    add_pawn_moves(p.west, FORWARD<US> - 1);
    add_pawn_moves(p.east, FORWARD<US> + 1);
    if (b.ep_square != NO_SQUARE) {
      for_each_square(pawn_attacks[b.ep_square][THEM] & pawns, [&](Square from) ALWAYS_INLINE {
        if (ep_capture_legal<US, METHOD>(b, from))
          *o++ = walk_move(from, b.ep_square, PAWN) | WALK_EP;
      });
    }

    for_each_square(b.pieces[US][KNIGHT] & ~pinned, [&](Square s) ALWAYS_INLINE {
      add_targets(s, KNIGHT, knight_attacks[s] & targets);
    });
    // A slider's targets, confined to its pin line when it is pinned.
    auto slider_targets = [&](Square s, bool diagonal_moves, bool straight_moves) ALWAYS_INLINE {
      WalkBits t = 0;
      const WalkBits bit = walk_square(s);
      if (diagonal_moves && !(bit & m.pin_straight)) {
        const WalkBits d = walk_bishop_attacks<METHOD>(s, occupied);
        t |= (bit & m.pin_diagonal) ? d & m.pin_diagonal : d;
      }
      if (straight_moves && !(bit & m.pin_diagonal)) {
        const WalkBits st = walk_rook_attacks<METHOD>(s, occupied);
        t |= (bit & m.pin_straight) ? st & m.pin_straight : st;
      }
      return t & targets;
    };
    for_each_square(b.pieces[US][BISHOP], [&](Square s) ALWAYS_INLINE {
      add_targets(s, BISHOP, slider_targets(s, true, false));
    });
    for_each_square(b.pieces[US][ROOK], [&](Square s) ALWAYS_INLINE {
      add_targets(s, ROOK, slider_targets(s, false, true));
    });
    for_each_square(b.pieces[US][QUEEN], [&](Square s) ALWAYS_INLINE {
      add_targets(s, QUEEN, slider_targets(s, true, true));
    });

    if (!m.checkers && (b.rights & (castle_bits[US][0] | castle_bits[US][1]))) {
      bool legal[2];
      castling_moves<US, METHOD>(b, r, m, legal);
      for (int kind = 0; kind < 2; kind++)
        if (legal[kind]) *o++ = walk_move(king, king, KING) | WALK_CASTLE | (kind ? WALK_LONG : 0);
    }
  }
  return (int)(o - out);
}

// The kinds a move of the walk counts under.
enum WalkKind : int { KIND_QUIET, KIND_CAPTURE, KIND_PROMOTION, KIND_CASTLE, KIND_EP };

// Makes `move` of US from `b` on `child` (a copy of b with the move played)
// and returns its kind. With KEYS the child's key follows the move as the
// engine's position key does.
template <Color US, bool KEYS>
inline __attribute__((always_inline)) int make_walk_move(const WalkBoard& b, const WalkRules& r,
                                                         WalkMove move, WalkBoard& child) {
  using namespace walk_detail;
  constexpr Color THEM = US ^ 1;
  child = b;
  child.side = THEM;
  child.ep_square = NO_SQUARE;
  uint64_t key = 0;
  if (KEYS) {
    key = b.key ^ zobrist_side;
    if (b.ep_square != NO_SQUARE) key ^= zobrist_ep;
  }
  const Square from = (Square)((move >> 6) & 63);
  const Square to = (Square)(move & 63);
  const PieceType piece = (PieceType)((move >> 12) & 7);
  const uint32_t special = move & WALK_SPECIAL;
  int kind = KIND_QUIET;
  if (special == WALK_CASTLE) {
    const int side = (move & WALK_LONG) ? 1 : 0;
    const Square rook = r.rook_from[US][side];
    const Square king_to = CASTLE_KING_TO[US][side];
    const Square rook_to = CASTLE_ROOK_TO[US][side];
    // Either piece may land where the other stood (Chess960): as sets, the
    // two squares left and the two reached differ by exclusive or.
    child.pieces[US][ROOK] ^= walk_square(rook) ^ walk_square(rook_to);
    child.pieces[US][0] ^=
        walk_square(from) ^ walk_square(king_to) ^ walk_square(rook) ^ walk_square(rook_to);
    child.king[US] = (int8_t)king_to;
    child.rights = b.rights & ~(castle_bits[US][0] | castle_bits[US][1]);
    if (KEYS)
      key ^= zobrist_piece[US][KING - 1][from] ^ zobrist_piece[US][KING - 1][king_to] ^
             zobrist_piece[US][ROOK - 1][rook] ^ zobrist_piece[US][ROOK - 1][rook_to];
    kind = KIND_CASTLE;
  } else {
    const WalkBits from_bit = walk_square(from);
    const WalkBits to_bit = walk_square(to);
    if (to_bit & b.pieces[THEM][0]) {
      kind = KIND_CAPTURE;
      if (KEYS) {
        for (int t = PAWN; t <= QUEEN; t++)
          if (b.pieces[THEM][t] & to_bit) key ^= zobrist_piece[THEM][t - 1][to];
      }
      for (int t = 0; t <= QUEEN; t++) child.pieces[THEM][t] &= ~to_bit;
    }
    child.pieces[US][0] ^= from_bit | to_bit;
    if (piece == KING) {
      child.king[US] = (int8_t)to;
    } else if (piece != PAWN) {
      child.pieces[US][piece] ^= from_bit | to_bit;
    } else {
      const PieceType promotion = (PieceType)((move >> 15) & 7);
      if (promotion) {
        child.pieces[US][PAWN] ^= from_bit;
        child.pieces[US][promotion] ^= to_bit;
        if (KEYS) key ^= zobrist_piece[US][PAWN - 1][from] ^ zobrist_piece[US][promotion - 1][to];
        kind = KIND_PROMOTION;
      } else {
        child.pieces[US][PAWN] ^= from_bit | to_bit;
        if (KEYS) key ^= zobrist_piece[US][PAWN - 1][from] ^ zobrist_piece[US][PAWN - 1][to];
        if (special == WALK_EP) {
          const Square passed = to - FORWARD<US>;
          child.pieces[THEM][PAWN] ^= walk_square(passed);
          child.pieces[THEM][0] ^= walk_square(passed);
          if (KEYS) key ^= zobrist_piece[THEM][PAWN - 1][passed];
          kind = KIND_EP;
        } else if (special == WALK_DOUBLE) {
          const Square passed = to - FORWARD<US>;
          if (pawn_attacks[passed][US] & b.pieces[THEM][PAWN]) {
            child.ep_square = (int8_t)passed;
            if (KEYS) key ^= zobrist_ep;
          }
        }
      }
    }
    if (KEYS && piece != PAWN)
      key ^= zobrist_piece[US][piece - 1][from] ^ zobrist_piece[US][piece - 1][to];
    if (b.rights) child.rights = b.rights & r.rights_kept[from] & r.rights_kept[to];
  }
  if (KEYS) child.key = key ^ zobrist_castle[b.rights] ^ zobrist_castle[child.rights];
  return kind;
}
