// Static exchange evaluation on attack sets only: nothing is made or
// unmade, and the occupancy stays that of the position throughout.
#include "core/see.h"

#include "core/bitboard.h"

namespace {

// Room for the gains of the longest exchange: the first capture and one
// recapture by each other piece on the board. A piece that has taken part
// never joins again, so every piece adds at most one gain.
constexpr int SEE_MAX_GAINS = 33;

// Sliders revealed when the piece on v leaves for t: the rook-like (or
// bishop-like) pieces seen from v along both lines of the kind that joins v
// and t, kept on the far side of v from t by square index alone. The lines
// are looked up only when such a slider stands on them at all.
inline Bitboard revealed(Square t, Square v, Bitboard occ, Bitboard straight, Bitboard diagonal) {
  const int line = line_direction[t][v];
  const Bitboard below = square_bit(v) - 1;
  const Bitboard far_side = v < t ? below : ~(below | square_bit(v));
  if (line <= LINE_FILE) {
    const Bitboard candidates = straight & straight_rays[v] & far_side;
    return candidates ? candidates & rook_attacks(v, occ) : 0;
  }
  if (line <= LINE_DIAG) {
    const Bitboard candidates = diagonal & diagonal_rays[v] & far_side;
    return candidates ? candidates & bishop_attacks(v, occ) : 0;
  }
  return 0;
}

// The exchange on the destination of `move`, capture by capture. LOSES_ONLY
// answers only whether its value (what see returns) is below zero, and stops
// as soon as the rest cannot change that: with d[i] the gain of capture i
// for its side, and v the value of the exchange from capture i on, the
// first capture loses exactly when v[1] > 0; v[i] > 0 needs d[i] > 0 and
// v[i + 1] < 0, and v[i] < 0 follows from d[i] < 0 or v[i + 1] > 0, each
// the last capture's own gain when no capture follows.
template <bool LOSES_ONLY>
inline __attribute__((always_inline)) int32_t exchange(Move move, const Position& p) {
  const Square t = move_to(move);
  const Square f = move_from(move);
  const Bitboard occ = p.occupied;
  const Bitboard* w = p.pieces[WHITE];
  const Bitboard* b = p.pieces[BLACK];
  const Bitboard straight = w[ROOK] | w[QUEEN] | b[ROOK] | b[QUEEN];
  const Bitboard diagonal = w[BISHOP] | w[QUEEN] | b[BISHOP] | b[QUEEN];

  Bitboard attackers = (pawn_attacks[t][BLACK] & w[PAWN]) | (pawn_attacks[t][WHITE] & b[PAWN]) |
                       (knight_attacks[t] & (w[KNIGHT] | b[KNIGHT])) |
                       (king_attacks[t] & (w[KING] | b[KING]));
  // Line lookups only for sliders that stand on a line through t.
  if (straight & straight_rays[t]) attackers |= straight & rook_attacks(t, occ);
  if (diagonal & diagonal_rays[t]) attackers |= diagonal & bishop_attacks(t, occ);
  // Pieces that have captured (the mover first) are out of the exchange for
  // good: a slider seen again through a vacated square must not re-enter.
  Bitboard used = square_bit(f);
  attackers &= ~used;
  attackers |= revealed(t, f, occ, straight, diagonal) & ~used;

  int32_t gain[SEE_MAX_GAINS];
  gain[0] = piece_value[p.board[t]];
  int32_t on_square = piece_value[p.board[f]];
  Color side = p.side_to_move ^ 1;
  int i = 1;
  for (;;) {
    const Bitboard* own = p.pieces[side];
    Bitboard candidates;
    if (!(candidates = attackers & own[PAWN]) && !(candidates = attackers & own[KNIGHT]) &&
        !(candidates = attackers & own[BISHOP]) && !(candidates = attackers & own[ROOK]) &&
        !(candidates = attackers & own[QUEEN]) && !(candidates = attackers & own[KING]))
      break;
    const Square a = lowest_bit(candidates);
    gain[i] = on_square - gain[i - 1];
    if (LOSES_ONLY) {
      // Odd captures are the opponent's, even ones the mover's.
      if ((i & 1) ? gain[i] <= 0 : gain[i] < 0) return !(i & 1);
    }
    on_square = piece_value[p.board[a]];
    used |= square_bit(a);
    attackers ^= square_bit(a);
    attackers |= revealed(t, a, occ, straight, diagonal) & ~used;
    side ^= 1;
    i += 1;
  }
  // The last capture stands: an opponent's loses the mover the exchange.
  if (LOSES_ONLY) return i > 1 && ((i - 1) & 1);
  // Either side may stop capturing when going on would lose.
  while (--i > 0)
    if (-gain[i] < gain[i - 1]) gain[i - 1] = -gain[i];
  return gain[0];
}

}  // namespace

int32_t see(Move move, const Position& p) { return exchange<false>(move, p); }

bool see_below_zero(Move move, const Position& p) { return exchange<true>(move, p) != 0; }
