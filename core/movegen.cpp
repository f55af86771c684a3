// Legal move generation. Pinned pieces are confined to their pin line, king
// moves and castling squares are tested with the king lifted off the board,
// and an en-passant capture, the one move that empties two squares, is
// tested on the board as it leaves it (ep_capture_safe). The double push's
// EP_CHANCE bit keeps the square unset where the two pawns leaving one rank
// would expose the king, so such positions hash alike.
#include "core/movegen.h"

#include "core/makemove.h"

namespace {

constexpr Bitboard RANK_1 = 0xffull;
constexpr Bitboard RANK_8 = 0xffull << 56;
constexpr Bitboard PROMOTION_RANK[2] = {RANK_8, RANK_1};
constexpr Bitboard DOUBLE_PUSH_RANK[2] = {0xffull << 24, 0xffull << 32};

inline void add(MoveList& list, Move m) {
  list.end->move = m;
  list.end++;
}

// Four words in the order queen, rook, bishop, knight.
inline void add_promotions(MoveList& list, Square from, Square to, PieceType captured) {
  const Move base = make_move_word(from, to, captured, PAWN, 0);
  add(list, base | (QUEEN << 18));
  add(list, base | (ROOK << 18));
  add(list, base | (BISHOP << 18));
  add(list, base | (KNIGHT << 18));
}

inline void add_targets(MoveList& list, const Position& pos, Square from, PieceType piece,
                        Bitboard targets) {
  const Move base = make_move_word(from, 0, 0, piece, 0);
  while (targets) {
    Square to = pop_lowest_bit(&targets);
    add(list, base | (Move)to | ((Move)pos.board[to] << 12));
  }
}

// Targets known to be empty squares: no captured piece to look up.
inline void add_quiet_targets(MoveList& list, Square from, PieceType piece, Bitboard targets) {
  const Move base = make_move_word(from, 0, 0, piece, 0);
  while (targets) add(list, base | (Move)pop_lowest_bit(&targets));
}

// Attack sets of the knights, bishops, rooks and queens of the side to move
// (pin rules applied), in generation order, computed once for both the
// captures and the quiet moves.
struct PieceTargets {
  int count;
  int8_t from[16];
  int8_t piece[16];
  Bitboard targets[16];
};

// Attacks of a slider on s, confined to its pin line when it is pinned.
// Returns 0 for a pinned slider that cannot move along its pin line.
template <PieceType PIECE, int METHOD = SLIDER_CHOSEN>
inline Bitboard slider_targets(const Position& pos, Square s, Bitboard pinned, Square king) {
  const Bitboard occ = pos.occupied;
  if (pinned & square_bit(s)) {
    const int line = line_direction[s][king];
    if (PIECE == BISHOP && line < LINE_ANTI) return 0;
    if (PIECE == ROOK && line > LINE_FILE) return 0;
    return line_attacks(s, line, occ);
  }
  if (PIECE == BISHOP) return bishop_attacks_by<METHOD>(s, occ);
  if (PIECE == ROOK) return rook_attacks_by<METHOD>(s, occ);
  return rook_attacks_by<METHOD>(s, occ) | bishop_attacks_by<METHOD>(s, occ);
}

// Squares a to b inclusive, for two squares of one rank.
constexpr Bitboard squares_from_to(Square a, Square b) {
  return (((Bitboard)2 << (a < b ? b : a)) - ((Bitboard)1 << (a < b ? a : b)));
}

// The castling paths of every colour, kind, king file and rook file.
struct CastlePathTable {
  CastlePath entry[2][2][8][8];
};

constexpr CastlePathTable build_castle_paths() {
  CastlePathTable t{};
  for (int c = 0; c < 2; c++)
    for (int kind = 0; kind < 2; kind++)
      for (int kf = 0; kf < 8; kf++)
        for (int rf = 0; rf < 8; rf++) {
          const Square k = c * 56 + kf, r = c * 56 + rf;
          const Square kd = CASTLE_KING_TO[c][kind], rd = CASTLE_ROOK_TO[c][kind];
          const Bitboard k_bit = (Bitboard)1 << k, r_bit = (Bitboard)1 << r;
          const Bitboard rook_path = squares_from_to(r, rd) & ~r_bit;
          const Bitboard king_path = squares_from_to(k, kd) & ~k_bit;
          t.entry[c][kind][kf][rf].must_be_empty = (rook_path | king_path) & ~k_bit & ~r_bit;
          t.entry[c][kind][kf][rf].must_be_safe = king_path ? king_path : k_bit;
        }
  return t;
}

constexpr CastlePathTable CASTLE_PATH_TABLE = build_castle_paths();
constexpr const CastlePath (&CASTLE_PATHS)[2][2][8][8] = CASTLE_PATH_TABLE.entry;

}  // namespace

CastlePath castle_path(Color color, int kind, Square king, Square rook) {
  return CASTLE_PATHS[color][kind][file_of(king)][file_of(rook)];
}

namespace {

template <int METHOD = SLIDER_CHOSEN>
inline bool king_safe(const Position& pos, Color them, Square to, Bitboard occ_without_king) {
  return attackers_of_by<METHOD>(them, to, pos, occ_without_king) == 0;
}

// Whether the side to move, not in check with its king on its castling
// square, may castle to `kind` (0 short, 1 long): the right is kept, the
// path is empty and no square the king crosses is attacked, king and rook
// lifted.
template <int METHOD = SLIDER_CHOSEN>
inline bool castling_legal(const Position& pos, int kind) {
  const Color us = pos.side_to_move;
  if (!(pos.castling_rights & castle_bits[us][kind])) return false;
  const Square k = pos.king_square[us];
  const Square r = pos.castle_squares[us][kind];
  const CastlePath& path = CASTLE_PATHS[us][kind][file_of(k)][file_of(r)];
  if (pos.occupied & path.must_be_empty) return false;
  const Bitboard lifted = pos.occupied & ~square_bit(k) & ~square_bit(r);
  Bitboard tested = path.must_be_safe;
  while (tested)
    if (!king_safe<METHOD>(pos, us ^ 1, pop_lowest_bit(&tested), lifted)) return false;
  return true;
}

// Capture targets of a pinned pawn: only the one square ahead along its pin
// line, which exists only for a diagonal pin.
inline Bitboard pinned_pawn_capture_mask(Color us, Square s, Square king) {
  const int t = s + direction_delta[us][line_direction[s][king]];
  return (t >= 0 && t < 64) ? square_bit(t) : 0;
}

// The side to move's pawns that may push as far as pins go: a pinned pawn
// pushes only when pinned along its file.
inline Bitboard pushable_pawns(const Position& pos, Bitboard pinned, Square king) {
  Bitboard pawns = pos.pieces[pos.side_to_move][PAWN];
  Bitboard pinned_pawns = pawns & pinned;
  while (pinned_pawns) {
    const Square p = pop_lowest_bit(&pinned_pawns);
    if (line_direction[p][king] != LINE_FILE) pawns ^= square_bit(p);
  }
  return pawns;
}

// The pawns of the side to move that may push one square, those of them
// that may also push two, and those whose push promotes.
struct PushingPawns {
  Bitboard single;
  Bitboard double_ok;
  Bitboard promoting;
};

inline PushingPawns pushing_pawns(const Position& pos, Bitboard pinned, Square king) {
  const Color us = pos.side_to_move;
  const Bitboard empty = ~pos.occupied;
  const Bitboard pawns = pushable_pawns(pos, pinned, king);
  PushingPawns r;
  if (us == WHITE) {
    r.single = pawns & (empty >> 8);
    r.double_ok = r.single & (empty >> 16) & (DOUBLE_PUSH_RANK[WHITE] >> 16);
    r.promoting = r.single & (PROMOTION_RANK[WHITE] >> 8);
  } else {
    r.single = pawns & (empty << 8);
    r.double_ok = r.single & (empty << 16) & (DOUBLE_PUSH_RANK[BLACK] << 16);
    r.promoting = r.single & (PROMOTION_RANK[BLACK] << 8);
  }
  return r;
}

// Pawn pushes in ascending order of the pawn: four push-promotions, or the
// single push directly followed by the double push.
inline void add_pawn_pushes(MoveList& list, const Position& pos, Bitboard pinned, Square king) {
  const Color us = pos.side_to_move;
  const PushingPawns pawns = pushing_pawns(pos, pinned, king);
  Bitboard single = pawns.single;
  const Bitboard double_ok = pawns.double_ok;
  const Bitboard promoting = pawns.promoting;
  const int forward = -pawn_behind[us];
  while (single) {
    const Square p = pop_lowest_bit(&single);
    const Square n = p + forward;
    if (square_bit(p) & promoting) {
      add_promotions(list, p, n, 0);
      continue;
    }
    add(list, make_move_word(p, n, 0, PAWN, 0));
    if (double_ok & square_bit(p)) {
      const Square d = n + forward;
      Move m = make_move_word(p, d, 0, PAWN, 0);
      if (double_push_ep_chance(pos, d)) m |= EP_CHANCE;
      add(list, m);
    }
  }
}

// Castling (only out of check, king on its start square) and king steps to
// empty safe squares.
void generate_king_moves(MoveList& list) {
  const Position& pos = *list.position;
  const Color us = pos.side_to_move;
  const Color them = us ^ 1;
  const Square k = pos.king_square[us];
  const Bitboard k_bit = square_bit(k);
  if (!pos.in_check && k == pos.castle_squares[us][2]) {
    for (int kind = 0; kind < 2; kind++)
      if (castling_legal(pos, kind)) add(list, (Move)castle_bits[us][kind]);
  }
  Bitboard steps = king_attacks[k] & ~pos.occupied;
  const Bitboard occ = pos.occupied & ~k_bit;
  const Move base = make_move_word(k, 0, 0, KING, 0);
  while (steps) {
    Square to = pop_lowest_bit(&steps);
    if (king_safe(pos, them, to, occ)) add(list, base | (Move)to);
  }
}

}  // namespace

namespace {

// Appends the pieces of one slider kind with their targets.
template <PieceType PIECE>
inline void collect_sliders(const Position& pos, Bitboard pieces, Bitboard pinned, Square king,
                            PieceTargets& t) {
  while (pieces) {
    const Square s = pop_lowest_bit(&pieces);
    t.from[t.count] = (int8_t)s;
    t.piece[t.count] = PIECE;
    t.targets[t.count++] = slider_targets<PIECE>(pos, s, pinned, king);
  }
}

void collect_piece_targets(const Position& pos, Bitboard pinned, PieceTargets& t) {
  const Color us = pos.side_to_move;
  const Square king = pos.king_square[us];
  const Bitboard* own = pos.pieces[us];
  t.count = 0;
  Bitboard knights = own[KNIGHT] & ~pinned;
  while (knights) {
    const Square s = pop_lowest_bit(&knights);
    t.from[t.count] = (int8_t)s;
    t.piece[t.count] = KNIGHT;
    t.targets[t.count++] = knight_attacks[s];
  }
  collect_sliders<BISHOP>(pos, own[BISHOP], pinned, king, t);
  collect_sliders<ROOK>(pos, own[ROOK], pinned, king, t);
  collect_sliders<QUEEN>(pos, own[QUEEN], pinned, king, t);
}

// Pawn captures, en passant and capture-promotions, in ascending order of
// the pawn.
inline void add_pawn_captures(MoveList& list, const Position& pos) {
  const Color us = pos.side_to_move;
  const Color them = us ^ 1;
  const Square king = pos.king_square[us];
  const Bitboard pinned = list.pinned;
  const Bitboard enemy = pos.pieces[them][0];

  const Bitboard ep_bit = pos.ep_square != NO_SQUARE ? square_bit(pos.ep_square) : 0;
  const Bitboard capture_squares = enemy | ep_bit;
  // Only the pawns with something to take are visited.
  constexpr Bitboard FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
  const Bitboard left = capture_squares & ~FILE_H, right = capture_squares & ~FILE_A;
  Bitboard pawns = pos.pieces[us][PAWN] &
                   (us == WHITE ? (left >> 7) | (right >> 9) : (left << 9) | (right << 7));
  while (pawns) {
    const Square p = pop_lowest_bit(&pawns);
    Bitboard targets = pawn_attacks[p][us] & capture_squares;
    if (!targets) continue;
    if (pinned & square_bit(p)) targets &= pinned_pawn_capture_mask(us, p, king);
    if ((targets & ep_bit) && !ep_capture_safe(pos, p)) targets ^= ep_bit;
    while (targets) {
      const Square to = pop_lowest_bit(&targets);
      if (square_bit(to) & PROMOTION_RANK[us])
        add_promotions(list, p, to, pos.board[to]);
      else
        add(list, make_move_word(p, to, pos.board[to], PAWN, 0));
    }
  }
}

// King captures of pieces no enemy piece defends.
inline void add_king_captures(MoveList& list, const Position& pos) {
  const Color us = pos.side_to_move;
  const Color them = us ^ 1;
  const Square king = pos.king_square[us];
  Bitboard targets = king_attacks[king] & pos.pieces[them][0];
  const Bitboard occ = pos.occupied & ~square_bit(king);
  const Move base = make_move_word(king, 0, 0, KING, 0);
  while (targets) {
    const Square to = pop_lowest_bit(&targets);
    if (king_safe(pos, them, to, occ)) add(list, base | (Move)to | ((Move)pos.board[to] << 12));
  }
}

void add_captures(MoveList& list, const PieceTargets& t) {
  const Position& pos = *list.position;
  const Bitboard enemy = pos.pieces[pos.side_to_move ^ 1][0];
  add_pawn_captures(list, pos);
  for (int i = 0; i < t.count; i++) add_targets(list, pos, t.from[i], t.piece[i], t.targets[i] & enemy);
  add_king_captures(list, pos);
}

// The captures of the sliders of one kind, in the order add_captures gives
// them; a slider with no enemy piece on its lines on an empty board takes
// nothing, and its attacks are not looked up.
template <PieceType PIECE>
inline void add_slider_captures(MoveList& list, const Position& pos, Bitboard pieces, Square king,
                                Bitboard enemy) {
  while (pieces) {
    const Square s = pop_lowest_bit(&pieces);
    const Bitboard lines = PIECE == BISHOP ? diagonal_rays[s]
                           : PIECE == ROOK ? straight_rays[s]
                                           : diagonal_rays[s] | straight_rays[s];
    if (!(lines & enemy)) continue;
    add_targets(list, pos, s, PIECE, slider_targets<PIECE>(pos, s, list.pinned, king) & enemy);
  }
}

void add_quiets(MoveList& list, const PieceTargets& t) {
  const Position& pos = *list.position;
  const Bitboard empty = ~pos.occupied;
  add_pawn_pushes(list, pos, list.pinned, pos.king_square[pos.side_to_move]);
  for (int i = 0; i < t.count; i++) add_quiet_targets(list, t.from[i], t.piece[i], t.targets[i] & empty);
  generate_king_moves(list);
}

}  // namespace

// The same moves as add_captures after collect_piece_targets, each piece's
// captures added as its targets are found.
void generate_captures(MoveList& list) {
  const Position& pos = *list.position;
  const Color us = pos.side_to_move;
  const Square king = pos.king_square[us];
  const Bitboard* own = pos.pieces[us];
  const Bitboard enemy = pos.pieces[us ^ 1][0];
  add_pawn_captures(list, pos);
  Bitboard knights = own[KNIGHT] & ~list.pinned;
  while (knights) {
    const Square s = pop_lowest_bit(&knights);
    add_targets(list, pos, s, KNIGHT, knight_attacks[s] & enemy);
  }
  add_slider_captures<BISHOP>(list, pos, own[BISHOP], king, enemy);
  add_slider_captures<ROOK>(list, pos, own[ROOK], king, enemy);
  add_slider_captures<QUEEN>(list, pos, own[QUEEN], king, enemy);
  add_king_captures(list, pos);
}

void generate_quiets(MoveList& list) {
  PieceTargets t;
  collect_piece_targets(*list.position, list.pinned, t);
  add_quiets(list, t);
}

void generate_moves(MoveList& list) {
  PieceTargets t;
  collect_piece_targets(*list.position, list.pinned, t);
  add_captures(list, t);
  add_quiets(list, t);
}

namespace {

// generate_quiescence_pushes, its counts by the popcnt instruction or not.
template <bool POPCNT>
inline __attribute__((always_inline)) int add_quiescence_pushes(MoveList& list) {
  const Position& pos = *list.position;
  const Color us = pos.side_to_move;
  const PushingPawns pawns = pushing_pawns(pos, list.pinned, pos.king_square[us]);
  Bitboard promoters = pawns.promoting;
  // One count for both kinds of other pushes: the double pushes' pawns are
  // moved to the rank no pawn of this side can stand on (white's eighth,
  // black's first), where they are counted with the single pushes.
  const Bitboard doubles = us == WHITE ? pawns.double_ok << 48 : pawns.double_ok >> 48;
  const int others = count_bits<POPCNT>((pawns.single & ~promoters) | doubles);
  const int queens = count_bits<POPCNT>(promoters);
  const int total = others + 4 * queens;
  MoveEntry* const first = list.end;
  // Written four at a time: up to three entries past the end are written
  // too, room the next generator overwrites (every list has MAX_MOVES).
  const MoveEntry none{0, SCORE_EXCLUDED};
  for (int i = 0; i < total; i += 4) {
    first[i] = none;
    first[i + 1] = none;
    first[i + 2] = none;
    first[i + 3] = none;
  }
  list.end = first + total;
  // White's promoting pawns stand above all its other pawns, black's below:
  // their four words come after the other pushes or before them.
  MoveEntry* word = us == WHITE ? first + others : first;
  const int forward = -pawn_behind[us];
  while (promoters) {
    const Square p = pop_lowest_bit(&promoters);
    word->move = make_move_word(p, p + forward, 0, PAWN, 0) | (QUEEN << 18);
    word += 4;
  }
  return queens;
}

TARGET_POPCNT int add_quiescence_pushes_popcnt(MoveList& list) {
  return add_quiescence_pushes<true>(list);
}

}  // namespace

int generate_quiescence_pushes(MoveList& list) {
  return cpu_has_popcnt ? add_quiescence_pushes_popcnt(list) : add_quiescence_pushes<false>(list);
}

void generate_evasions(MoveList& list) {
  const Position& pos = *list.position;
  const Color us = pos.side_to_move;
  const Color them = us ^ 1;
  const Square king = pos.king_square[us];
  const Bitboard pinned = list.pinned;
  const Bitboard* own = pos.pieces[us];
  const Bitboard checkers = attackers_of(them, king, pos);

  // King captures come first, whatever the number of checkers.
  Bitboard targets = king_attacks[king] & pos.pieces[them][0];
  const Bitboard occ_no_king = pos.occupied & ~square_bit(king);
  const Move king_base = make_move_word(king, 0, 0, KING, 0);
  while (targets) {
    const Square to = pop_lowest_bit(&targets);
    if (king_safe(pos, them, to, occ_no_king))
      add(list, king_base | (Move)to | ((Move)pos.board[to] << 12));
  }

  if (!(checkers & (checkers - 1))) {
    const Square c = lowest_bit(checkers);
    const Bitboard occ = pos.occupied;
    const Bitboard diagonal = own[BISHOP] | own[QUEEN];
    const Bitboard straight = own[ROOK] | own[QUEEN];
    const Bitboard free_pieces = ~pinned;

    // Captures of the checker, in ascending order of the capturing square.
    Bitboard capturers = ((pawn_attacks[c][them] & own[PAWN]) | (knight_attacks[c] & own[KNIGHT]) |
                          (bishop_attacks(c, occ) & diagonal) | (rook_attacks(c, occ) & straight)) &
                         free_pieces;
    const PieceType victim = pos.board[c];
    while (capturers) {
      const Square s = pop_lowest_bit(&capturers);
      const PieceType piece = pos.board[s];
      if (piece == PAWN && (square_bit(c) & PROMOTION_RANK[us]))
        add_promotions(list, s, c, victim);
      else
        add(list, make_move_word(s, c, victim, piece, 0));
    }

    // En passant, when it leaves the king safe: after a double push only by
    // taking the checking pawn; from a set-up position also by landing
    // between a checking slider and the king.
    if (pos.ep_square != NO_SQUARE) {
      Bitboard takers = pawn_attacks[pos.ep_square][them] & own[PAWN];
      while (takers) {
        const Square s = pop_lowest_bit(&takers);
        if (ep_capture_safe(pos, s)) add(list, make_move_word(s, pos.ep_square, 0, PAWN, 0));
      }
    }

    // Interpositions on the squares strictly between checker and king.
    const int line = line_direction[c][king];
    if (line != LINE_NONE) {
      Bitboard between = line_attacks(c, line, occ) & line_attacks(king, line, occ);
      const Bitboard knights = own[KNIGHT] & free_pieces;
      const Bitboard diag_free = diagonal & free_pieces;
      const Bitboard straight_free = straight & free_pieces;
      while (between) {
        const Square b = pop_lowest_bit(&between);
        Bitboard sources = (knight_attacks[b] & knights) | (bishop_attacks(b, occ) & diag_free) |
                           (rook_attacks(b, occ) & straight_free);
        const Square one_back = b + pawn_behind[us];
        Bitboard pawn_source = 0;
        if (one_back >= 0 && one_back < 64) {
          if (own[PAWN] & square_bit(one_back)) {
            pawn_source = square_bit(one_back);
          } else if (!pos.board[one_back] && (square_bit(b) & DOUBLE_PUSH_RANK[us]) &&
                     (own[PAWN] & square_bit(one_back + pawn_behind[us]))) {
            pawn_source = square_bit(one_back + pawn_behind[us]);
          }
        }
        sources |= pawn_source & free_pieces;
        while (sources) {
          const Square s = pop_lowest_bit(&sources);
          const PieceType piece = pos.board[s];
          if (piece != PAWN) {
            add(list, make_move_word(s, b, 0, piece, 0));
          } else if (square_bit(b) & PROMOTION_RANK[us]) {
            add_promotions(list, s, b, 0);
          } else {
            Move m = make_move_word(s, b, 0, PAWN, 0);
            if ((s - b == 16 || b - s == 16) && double_push_ep_chance(pos, b)) m |= EP_CHANCE;
            add(list, m);
          }
        }
      }
    }
  }
  generate_king_moves(list);
}

void generate_all(MoveList& list) {
  Position& pos = *list.position;
  const Color us = pos.side_to_move;
  list.pinned = pinned_pieces(us, pos.king_square[us], pos);
  if (pos.in_check) {
    generate_evasions(list);
  } else {
    generate_moves(list);
  }
  list.total = list.select_limit = move_count(list);
}
