// Move ordering: one scoring pass over a generated list, then a picker that
// selects best-first for the good moves (and an eighth of the rest) and walks
// the remainder in generation order.
#include "search/ordering.h"

#include "core/see.h"

void score_moves(MoveList& list, const Move* killers, const Move* mate_killers) {
  const Position& position = *list.position;
  const Color side = position.side_to_move;
  uint32_t good = 0;
  for (MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    int32_t score;
    if (m == list.hash_move) {
      score = SCORE_HASH_MOVE;
      good += 1;
    } else if (m == mate_killers[0] || m == mate_killers[1]) {
      score = SCORE_MATE_KILLER;
      good += 1;
    } else if (m <= 8) {
      score = SCORE_CASTLING;
      good += 1;
    } else {
      const PieceType promotion = move_promotion(m);
      const PieceType captured = move_captured(m);
      const PieceType piece = move_piece(m);
      if (promotion == QUEEN) {
        score = SCORE_QUEEN_PROMOTION;
        good += 1;
      } else if (promotion) {
        // Under-promotions come after everything else, rook before bishop
        // before knight.
        score = promotion - 32768;
      } else if (captured) {
        // A capture by the king, or of a higher piece type, needs no
        // exchange calculation and is always good.
        if (piece == KING) {
          score = piece_value[captured];
          good += 1;
        } else if (piece < captured) {
          score = piece_value[captured] - piece_value[piece];
          good += 1;
        } else {
          score = see(m, position);
          good += score >= 0;
        }
      } else if (m == killers[0] || m == killers[1]) {
        score = SCORE_KILLER;
        good += 1;
      } else {
        const int32_t* table = pst[side][piece - 1];
        score = table[move_to(m)] - table[move_from(m)];
      }
    }
    e->score = score;
  }
  list.select_limit = good + ((list.total - good) >> 3);
}
