// Moves as text and back.
#include "core/move_text.h"

#include <cstring>

#include "core/bitboard.h"
#include "core/makemove.h"
#include "core/movegen.h"

namespace {

// Indexed by piece type: NONE picks the leading space, so a move without promotion still fills its
// fifth character.
const char PROMOTION_LETTERS[] = " pnbrqk";

// Square named by two bytes "a1".."h8", or NO_SQUARE.
inline Square square_of_text(const char* text) {
  // The tests run left to right, so a string that ends at the first byte is never read beyond its
  // zero.
  if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return NO_SQUARE;
  // Files count from 0 and ranks step by 8: "e4" gives 4 + 8 * 3 = 28.
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

inline bool is_short_castle_text(const char* text) {
  return strcmp(text, "O-O") == 0 || strcmp(text, "0-0") == 0;
}

inline bool is_long_castle_text(const char* text) {
  return strcmp(text, "O-O-O") == 0 || strcmp(text, "0-0-0") == 0;
}

}  // namespace

// Castling is written as the standard king move only where the king starts
// on e1/e8; a Chess960 king elsewhere always castles as king takes rook,
// since "e1g1" from an empty square is no move a GUI could play.
void move_to_text(char* out, Move move, const Position& position, int notation) {
  Square from;
  Square to;
  PieceType promotion = NONE;
  if (is_castling(move)) {
    const Color c = castling_color(move);
    const int kind = castling_kind(move);
    const Square standard_king = c == WHITE ? 4 : 60;
    // Index 2 holds the king's start square, indexes 0 and 1 the rooks of the short and the long
    // side.
    const Square king = position.castle_squares[c][2];
    const Square rook = position.castle_squares[c][kind];
    const bool king_takes_rook = notation == DIALECT_SHREDDER || king != standard_king;
    if (king_takes_rook && king != NO_SQUARE && rook != NO_SQUARE) {
      from = king;
      to = rook;
    } else {
      // With a start square missing, the king's standard square stands in, so SQUARE_NAMES is not
      // indexed with NO_SQUARE.
      from = king != NO_SQUARE ? king : standard_king;
      to = CASTLE_KING_TO[c][kind];
    }
  } else {
    from = move_from(move);
    to = move_to(move);
    promotion = move_promotion(move);
  }
  out[0] = SQUARE_NAMES[from][0];
  out[1] = SQUARE_NAMES[from][1];
  out[2] = SQUARE_NAMES[to][0];
  out[3] = SQUARE_NAMES[to][1];
  out[4] = PROMOTION_LETTERS[promotion];
  out[5] = 0;
}

void print_move(FILE* stream, Move move, const Position& position, int notation) {
  char text[6];
  move_to_text(text, move, position, notation);
  fputs(text, stream);
}

Move text_to_move(const char* text, const Position& position) {
  const size_t length = strlen(text);
  const Color side = position.side_to_move;
  if (length == 3) {
    return is_short_castle_text(text) ? (Move)castle_bits[side][0] : NO_MOVE_PARSED;
  }
  // Five characters may also be a promotion such as "e7e8q", so a mismatch here goes on to the
  // coordinates.
  if (length == 5 && is_long_castle_text(text)) return (Move)castle_bits[side][1];
  if (length < 4) return NO_MOVE_PARSED;

  const Square from = square_of_text(text);
  const Square to = square_of_text(text + 2);
  if (from == NO_SQUARE || to == NO_SQUARE) return NO_MOVE_PARSED;
  if (!(position.pieces[side][0] & square_bit(from))) return NO_MOVE_PARSED;
  const PieceType piece = position.board[from];

  if (piece == KING) {
    // King takes rook must be recognised before the test below that refuses a target holding an
    // own piece.
    const int8_t* squares = position.castle_squares[side];
    for (int kind = 0; kind < 2; kind++) {
      const int bit = castle_bits[side][kind];
      if ((position.castling_rights & bit) && from == squares[2] && to == squares[kind])
        return (Move)bit;
    }
    const Square standard_king = side == WHITE ? 4 : 60;
    // No ordinary king step covers two squares, so e1g1 (4 to 6) can only mean castling. The right
    // is not checked here; text_to_legal_move drops the word if the generator does not give it.
    if (from == standard_king) {
      if (to == standard_king + 2) return (Move)castle_bits[side][0];
      if (to == standard_king - 2) return (Move)castle_bits[side][1];
    }
  }

  if (position.pieces[side][0] & square_bit(to)) return NO_MOVE_PARSED;
  const PieceType captured = position.board[to];

  PieceType promotion = NONE;
  // A fifth character must be a lower-case promotion letter; even the space move_to_text pads with
  // is refused.
  if (length >= 5) {
    switch (text[4]) {
      case 'n': promotion = KNIGHT; break;
      case 'b': promotion = BISHOP; break;
      case 'r': promotion = ROOK; break;
      case 'q': promotion = QUEEN; break;
      default: return NO_MOVE_PARSED;
    }
  }

  Move move = make_move_word(from, to, captured, piece, promotion);
  const int push_rank = side == WHITE ? 3 : 4;
  // Must set the bit under the same condition as the generator's double pushes, because
  // text_to_legal_move compares whole words: e2e4 (12 to 28, rank index 3) would otherwise be
  // rejected.
  if (piece == PAWN && (to - from == 16 || from - to == 16) && rank_of(to) == push_rank &&
      position.board[to] == NONE && double_push_ep_chance(position, to))
    move |= EP_CHANCE;
  return move;
}

Move text_to_legal_move(const char* text, Position& position) {
  const Move move = text_to_move(text, position);
  if (move == NO_MOVE_PARSED) return NO_MOVE_PARSED;
  MoveEntry buffer[MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, position);
  generate_all(list);
  // Equality covers the captured piece, promotion and EP_CHANCE too, so "e7e8" without its letter
  // matches none of the four promotion words.
  for (const MoveEntry* e = list.begin; e != list.end; ++e)
    if (e->move == move) return move;
  return NO_MOVE_PARSED;
}
