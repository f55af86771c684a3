// FEN reading and writing. The reader is lenient about characters it does
// not know, but refuses text that would leave the position unusable for the
// generator and the search.
#include "core/fen.h"

#include <cstdio>
#include <cstring>

#include "core/bitboard.h"

namespace {

// Clocks read from text outside this range are taken as 0.
constexpr int64_t CLOCK_LIMIT = 10000;

const char PIECE_LETTERS[] = " PNBRQK pnbrqk";

// Type and colour of a placement letter; type 0 for any other character.
PieceType piece_of_letter(char c, Color* color) {
  const char* hit = c != ' ' && c != 0 ? strchr(PIECE_LETTERS, c) : nullptr;
  if (!hit) return NONE;
  const int index = (int)(hit - PIECE_LETTERS);
  *color = index >= 7 ? BLACK : WHITE;
  return (PieceType)(index % 7);
}

// Folds one more character into a clock value, digits unchecked; the value
// is kept just outside the accepted range once it leaves it, so it can
// neither overflow nor come back.
inline int64_t fold_digit(int64_t value, char c) {
  if (value > CLOCK_LIMIT || value < -CLOCK_LIMIT) return value;
  value = value * 10 + ((int)c - '0');
  if (value > CLOCK_LIMIT) return CLOCK_LIMIT + 1;
  if (value < -CLOCK_LIMIT) return -CLOCK_LIMIT - 1;
  return value;
}

inline int32_t clock_value(int64_t value) {
  return value < 0 || value > CLOCK_LIMIT ? 0 : (int32_t)value;
}

inline Square back_rank_square(Color c, int file) { return c == WHITE ? file : 56 + file; }

// The en-passant square as read, or NO_SQUARE when no pawn of the other side
// can just have passed over it: the square must lie on rank 6 with white to
// move (rank 3 with black), be empty, have the pusher's pawn in front of it
// and its start square behind it empty. It is also dropped when the one pawn
// that could take would expose its own king along the rank, so the position
// hashes like the one that double push leaves (its EP_CHANCE bit clear).
// Whether a capture is legal is the generator's test, from any position.
Square checked_ep_square(const Position& p, int file, int rank) {
  const Color us = p.side_to_move;
  const Color them = us ^ 1;
  if (file < 0 || file > 7 || rank != (us == WHITE ? 5 : 2)) return NO_SQUARE;
  const Square ep = rank * 8 + file;
  const Square pawn = ep - pawn_behind[them];
  const Square start = ep + pawn_behind[them];
  if (p.board[ep] != NONE || p.board[start] != NONE) return NO_SQUARE;
  if (!(p.pieces[them][PAWN] & square_bit(pawn))) return NO_SQUARE;
  const Bitboard takers = pawn_attacks[ep][them] & p.pieces[us][PAWN];
  if (takers && !(takers & (takers - 1))) {
    const Bitboard rank_seen =
        line_attacks(lowest_bit(takers), LINE_RANK, p.occupied ^ square_bit(pawn));
    if ((rank_seen & p.pieces[us][KING]) &&
        (rank_seen & (p.pieces[them][ROOK] | p.pieces[them][QUEEN])))
      return NO_SQUARE;
  }
  return ep;
}

// Whether a castling right can be kept: the king stands on its back rank and
// the castling rook of that colour stands on the back rank on the matching
// side of the king (higher file for short, lower for long).
bool castling_right_usable(const Position& p, Color c, int kind) {
  const Square king = p.castle_squares[c][2];
  const Square rook = p.castle_squares[c][kind];
  const int back_rank = c == WHITE ? 0 : 7;
  if (king == NO_SQUARE || rook == NO_SQUARE) return false;
  if (rank_of(king) != back_rank || rank_of(rook) != back_rank) return false;
  if (!(p.pieces[c][KING] & square_bit(king)) || !(p.pieces[c][ROOK] & square_bit(rook)))
    return false;
  return kind == 0 ? rook > king : rook < king;
}

// Material a game can reach: at most eight pawns, and no more pieces of a
// kind than the start gives plus one per pawn that is gone (promoted). This
// bounds the number of moves a position can have, so move lists of
// MAX_MOVES entries always suffice.
bool reachable_material(const Position& p, Color c) {
  const Bitboard* b = p.pieces[c];
  const int pawns = pop_count(b[PAWN]);
  if (pawns > 8) return false;
  int promoted = 0;
  const int start_count[5] = {0, 0, 2, 2, 2};  // by type: knight, bishop, rook
  for (int t = KNIGHT; t <= ROOK; t++) {
    const int n = pop_count(b[t]);
    if (n > start_count[t]) promoted += n - start_count[t];
  }
  const int queens = pop_count(b[QUEEN]);
  if (queens > 1) promoted += queens - 1;
  return promoted <= 8 - pawns;
}

// Exactly one king per colour, material a game can reach, no pawn on the
// first or last rank, and the side that has just moved not left in check.
// Returns nullptr for such a position, else what is wrong with it.
const char* unplayable_reason(const Position& p) {
  static const char* const NO_KING[2] = {"white has no king", "black has no king"};
  static const char* const KINGS[2] = {"white has more than one king", "black has more than one king"};
  static const char* const PAWNS[2] = {"white has more than eight pawns",
                                       "black has more than eight pawns"};
  static const char* const PROMOTED[2] = {"white has more promoted pieces than missing pawns",
                                          "black has more promoted pieces than missing pawns"};
  static const char* const CHECKED[2] = {"white is in check with black to move",
                                         "black is in check with white to move"};
  for (Color c = WHITE; c <= BLACK; c++) {
    const int kings = pop_count(p.pieces[c][KING]);
    if (kings == 0) return NO_KING[c];
    if (kings > 1) return KINGS[c];
  }
  for (Color c = WHITE; c <= BLACK; c++) {
    if (pop_count(p.pieces[c][PAWN]) > 8) return PAWNS[c];
    if (!reachable_material(p, c)) return PROMOTED[c];
  }
  if ((p.pieces[WHITE][PAWN] | p.pieces[BLACK][PAWN]) & 0xff000000000000ffull)
    return "a pawn stands on the first or last rank";
  const Color them = p.side_to_move ^ 1;
  if (attackers_of(p.side_to_move, p.king_square[them], p) != 0) return CHECKED[them];
  return nullptr;
}

// Whether the FEN ends after the en-passant field: nothing but blanks
// follows, or the word "moves" of a "position" command.
bool ends_after_en_passant(const char* text, int at) {
  while (text[at] && (signed char)text[at] <= 32) at++;
  if (!text[at]) return true;
  return strncmp(text + at, "moves", 5) == 0 && (signed char)text[at + 5] <= 32;
}

}  // namespace

int read_fen(Position& p, const char* text, int* stop_index, const char** reason) {
  const char* ignored = nullptr;
  const char*& why = reason ? *reason : ignored;
  const int length = (int)strlen(text);

  p.material[WHITE] = p.material[BLACK] = 0;
  memset(p.pieces, 0, sizeof p.pieces);
  p.occupied = 0;
  for (int c = 0; c < 2; c++)
    for (int i = 0; i < 3; i++) p.castle_squares[c][i] = NO_SQUARE;
  p.ep_square = NO_SQUARE;
  p.castling_rights = 0;
  p.castle_notation = DIALECT_STANDARD;
  p.move_number = 0;
  p.undo_count = 0;
  p.halfmove_clock = 0;
  memset(p.board, 0, sizeof p.board);

  // Placement. A rank of more than eight squares or a ninth rank fails, so
  // nothing is written outside the board; a short rank is tolerated.
  int rank = 7;
  int file = 0;
  int i = 0;
  for (;; i++) {
    const char c = text[i];
    if (c == 0) {
      why = i == 0 ? "the FEN is empty" : "the FEN has no side to move";
      return 0;
    }
    if (c == ' ') break;
    if (c == '/') {
      if (--rank < 0) {
        why = "the placement has more than eight ranks";
        return 0;
      }
      file = 0;
      continue;
    }
    if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) {
        why = "a rank of the placement has more than eight squares";
        return 0;
      }
      continue;
    }
    Color color = WHITE;
    const PieceType type = piece_of_letter(c, &color);
    if (type == NONE) continue;
    if (file >= 8) {
      why = "a rank of the placement has more than eight squares";
      return 0;
    }
    const Square s = rank * 8 + file;
    file += 1;
    p.pieces[color][type] |= square_bit(s);
    p.pieces[color][0] |= square_bit(s);
    p.board[s] = (int8_t)type;
    if (type == KING) {
      p.king_square[color] = (int8_t)s;
      p.castle_squares[color][2] = (int8_t)s;
    } else if (type == ROOK && rank == (color == WHITE ? 0 : 7)) {
      int8_t* rooks = p.castle_squares[color];
      if (rooks[0] == NO_SQUARE || s > rooks[0]) rooks[0] = (int8_t)s;
      if (rooks[1] == NO_SQUARE || s < rooks[1]) rooks[1] = (int8_t)s;
    }
  }

  // Side to move: "w" is white, anything else black.
  int k = i;
  if (length <= k + 1) {
    why = "the FEN has no side to move";
    return 0;
  }
  p.side_to_move = text[k + 1] == 'w' ? WHITE : BLACK;
  if (k + 3 >= length) {
    why = "the FEN has no castling field";
    return 0;
  }

  // Castling rights: K Q k q take the rooks found above; file letters name
  // the rook and switch the position to file-letter notation.
  for (i = k + 3;; i++) {
    const char c = text[i];
    if (c == 0) {
      why = "the FEN has no en-passant field";
      return 0;
    }
    if (c == ' ') break;
    if (c == 'K') {
      p.castling_rights |= CASTLE_WHITE_SHORT;
    } else if (c == 'Q') {
      p.castling_rights |= CASTLE_WHITE_LONG;
    } else if (c == 'k') {
      p.castling_rights |= CASTLE_BLACK_SHORT;
    } else if (c == 'q') {
      p.castling_rights |= CASTLE_BLACK_LONG;
    } else if ((c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h')) {
      const Color color = c <= 'H' ? WHITE : BLACK;
      const Square s = back_rank_square(color, c - (color == WHITE ? 'A' : 'a'));
      p.castle_notation = DIALECT_SHREDDER;
      const Square king = p.castle_squares[color][2];
      if (s > king) {
        p.castle_squares[color][0] = (int8_t)s;
        p.castling_rights |= castle_bits[color][0];
      } else if (s < king) {
        p.castle_squares[color][1] = (int8_t)s;
        p.castling_rights |= castle_bits[color][1];
      }
    }
  }

  // En passant: "-", a file letter with its rank digit, or an empty field.
  k = i;
  if (k + 1 >= length) {
    why = "the FEN has no en-passant field";
    return 0;
  }
  int ep_file = -1;
  int ep_rank = -1;
  int field_end = k + 1;
  if (text[k + 1] == '-') {
    field_end = k + 2;
  } else if (text[k + 1] >= 'a' && text[k + 1] <= 'h') {
    if (length <= k + 2) {
      why = "the en-passant field has no rank";
      return 0;
    }
    ep_file = text[k + 1] - 'a';
    ep_rank = text[k + 2] - '1';
    field_end = k + 3;
  }

  // Halfmove clock, then the move number. A FEN that ends after the
  // en-passant field, as EPD lines and several GUIs write it, has the
  // clocks of a fresh game, 0 and 1.
  int64_t halfmove = 0;
  int64_t move_number = 1;
  if (ends_after_en_passant(text, field_end)) {
    *stop_index = field_end;
  } else {
    int h = field_end + 1;
    for (; text[h] != ' '; h++) {
      if (text[h] == 0) {
        why = "the FEN has a halfmove clock but no move number";
        return 0;
      }
      halfmove = fold_digit(halfmove, text[h]);
    }
    int m = h + 1;
    if (m >= length) {
      why = "the FEN has a halfmove clock but no move number";
      return 0;
    }
    move_number = 0;
    for (; (signed char)text[m] > 32; m++) move_number = fold_digit(move_number, text[m]);
    *stop_index = m;
  }
  p.halfmove_clock = clock_value(halfmove);
  p.move_number = clock_value(move_number);

  p.occupied = p.pieces[WHITE][0] | p.pieces[BLACK][0];
  if (const char* fault = unplayable_reason(p)) {
    why = fault;
    return 0;
  }
  if (ep_file >= 0) p.ep_square = checked_ep_square(p, ep_file, ep_rank);
  clear_undo_stack(p);
  p.in_check = attackers_of(p.side_to_move ^ 1, p.king_square[p.side_to_move], p) != 0;

  for (Color c = WHITE; c <= BLACK; c++)
    for (int kind = 0; kind < 2; kind++)
      if (!castling_right_usable(p, c, kind)) p.castling_rights &= ~castle_bits[c][kind];
  for (Color c = WHITE; c <= BLACK; c++)
    for (int kind = 0; kind < 2; kind++)
      if (!(p.castling_rights & castle_bits[c][kind])) p.castle_squares[c][kind] = NO_SQUARE;

  p.key = compute_key(p);
  p.pawn_key = compute_pawn_key(p);
  for (Color c = WHITE; c <= BLACK; c++) {
    p.material[c] = compute_material(p, c);
    p.pst_sum[c] = compute_pst_sum(p, c);
  }
  return 1;
}

int write_fen(const Position& p, char* buffer) {
  char* out = buffer;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const Bitboard bit = square_bit(rank * 8 + file);
      char letter = 0;
      for (int t = PAWN; t <= KING && !letter; t++) {
        if (p.pieces[WHITE][t] & bit) letter = PIECE_LETTERS[t];
        else if (p.pieces[BLACK][t] & bit) letter = PIECE_LETTERS[7 + t];
      }
      if (!letter) {
        empty += 1;
        continue;
      }
      if (empty) *out++ = (char)('0' + empty);
      empty = 0;
      *out++ = letter;
    }
    if (empty) *out++ = (char)('0' + empty);
    if (rank > 0) *out++ = '/';
  }
  *out++ = ' ';
  *out++ = p.side_to_move == WHITE ? 'w' : 'b';
  *out++ = ' ';

  const int rights = p.castling_rights;
  if (rights == 0) {
    *out++ = '-';
  } else if (p.castle_notation == DIALECT_SHREDDER) {
    if (rights & CASTLE_WHITE_LONG) *out++ = (char)('A' + file_of(p.castle_squares[WHITE][1]));
    if (rights & CASTLE_WHITE_SHORT) *out++ = (char)('A' + file_of(p.castle_squares[WHITE][0]));
    if (rights & CASTLE_BLACK_LONG) *out++ = (char)('a' + file_of(p.castle_squares[BLACK][1]));
    if (rights & CASTLE_BLACK_SHORT) *out++ = (char)('a' + file_of(p.castle_squares[BLACK][0]));
  } else {
    if (rights & CASTLE_WHITE_SHORT) *out++ = 'K';
    if (rights & CASTLE_WHITE_LONG) *out++ = 'Q';
    if (rights & CASTLE_BLACK_SHORT) *out++ = 'k';
    if (rights & CASTLE_BLACK_LONG) *out++ = 'q';
  }
  *out++ = ' ';
  if (p.ep_square == NO_SQUARE) {
    *out++ = '-';
  } else {
    *out++ = (char)('a' + file_of(p.ep_square));
    *out++ = (char)('1' + rank_of(p.ep_square));
  }
  out += snprintf(out, (size_t)(FEN_BUFFER_SIZE - (out - buffer)), " %d %d",
                  (int)p.halfmove_clock, (int)p.move_number);
  return (int)(out - buffer) + 1;
}
