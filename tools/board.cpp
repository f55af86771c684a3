// The board diagram: FEN, the board, and beside it the game state and the
// incrementally kept values, so they can be compared with the board by eye.
#include "tools/board.h"

#include "core/fen.h"
#include "core/output.h"

namespace {

// Indexed by piece type, so entry 0 is only a filler. Each cell is three characters plus the NUL,
// and the bracket shape tells the colours apart as well as the letter case.
const char WHITE_CELLS[7][4] = {"", "<P>", "<N>", "<B>", "<R>", "<Q>", "<K>"};
const char BLACK_CELLS[7][4] = {"", "[p]", "[n]", "[b]", "[r]", "[q]", "[k]"};

// Side column entry of a rank (0 = rank 1).
void add_side_column(TextBuffer& t, const Position& p, int rank) {
  // Rank index 6, the board's second line, has no case and gets no side text.
  switch (rank) {
    case 7:
      text_add(t, "  Move #%d", (int)p.move_number);
      text_add(t, " (%s)", p.side_to_move == WHITE ? "white" : "black");
      break;
    case 5:
      text_add(t, "  En passant: %s", SQUARE_NAMES[p.ep_square]);
      break;
    case 4:
      text_add(t, "  Castling  : ");
      // Each right still held adds one pair of squares, the entry at index 2 and then the one for
      // that kind. With no rights left only the label is printed.
      for (Color c = WHITE; c <= BLACK; c++)
        for (int kind = 0; kind < 2; kind++)
          if (p.castling_rights & castle_bits[c][kind])
            text_add(t, "%s%s ", SQUARE_NAMES[p.castle_squares[c][2]],
                     SQUARE_NAMES[p.castle_squares[c][kind]]);
      break;
    case 3:
      text_add(t, "  HM Clock  : %d", (int)p.halfmove_clock);
      break;
    case 2:
      text_add(t, "  Kings     : %s %s", SQUARE_NAMES[p.king_square[WHITE]],
               SQUARE_NAMES[p.king_square[BLACK]]);
      break;
    case 1:
      text_add(t, "  Material  : %d : %d", (int)p.material[WHITE], (int)p.material[BLACK]);
      break;
    case 0:
      text_add(t, "  PoSq      : %d : %d", (int)p.pst_sum[WHITE], (int)p.pst_sum[BLACK]);
      break;
    default:
      break;
  }
}

}  // namespace

int format_board(char* text, size_t size, const Position& p) {
  // With no room even for the NUL, text is left untouched.
  if (size == 0) return 0;
  text[0] = 0;
  TextBuffer t{text, size, 0};
  char fen[FEN_BUFFER_SIZE];
  write_fen(p, fen);
  text_add(t, "\n   FEN: %s\n\n", fen);
  text_add(t, "     *------------------------*\n");
  // Rank 8 comes first, so white's side is at the bottom.
  for (int rank = 7; rank >= 0; rank--) {
    text_add(t, "   %d |", rank + 1);
    for (int file = 0; file < 8; file++) {
      // Squares count along the ranks from a1 = 0: rank 7, file 4 gives 60, which is e8.
      const Square s = rank * 8 + file;
      const Bitboard bit = square_bit(s);
      const char* cell = nullptr;
      // The search ends at the first type found; a cell still null afterwards means an empty
      // square.
      for (int type = PAWN; type <= KING && !cell; type++) {
        if (p.pieces[WHITE][type] & bit) cell = WHITE_CELLS[type];
        else if (p.pieces[BLACK][type] & bit) cell = BLACK_CELLS[type];
      }
      // a1 is dark, and colours alternate along ranks and files.
      if (!cell) cell = (file + rank) % 2 == 0 ? ":::" : "   ";
      text_add(t, "%s", cell);
    }
    text_add(t, "|");
    // Added after the closing bar, so its varying length cannot shift the board.
    add_side_column(t, p, rank);
    text_add(t, "\n");
  }
  text_add(t, "     *------------------------*\n");
  text_add(t, "       a  b  c  d  e  f  g  h \n");
  return (int)t.length;
}

void print_board(FILE* stream, const Position& p) {
  char text[BOARD_TEXT_SIZE];
  // The length leaves out the NUL, so fwrite sends the text alone.
  const int length = format_board(text, sizeof text, p);
  fwrite(text, 1, (size_t)length, stream);
}
