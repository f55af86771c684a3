// The board diagram: FEN, the board, and beside it the game state and the
// incrementally kept values, so they can be compared with the board by eye.
#include "tools/board.h"

#include "core/fen.h"

namespace {

const char WHITE_CELLS[7][4] = {"", "<P>", "<N>", "<B>", "<R>", "<Q>", "<K>"};
const char BLACK_CELLS[7][4] = {"", "[p]", "[n]", "[b]", "[r]", "[q]", "[k]"};

// Side column entry of a rank (0 = rank 1).
void print_side_column(FILE* stream, const Position& p, int rank) {
  switch (rank) {
    case 7:
      fprintf(stream, "  Move #%d", (int)p.move_number);
      fprintf(stream, " (%s)", p.side_to_move == WHITE ? "white" : "black");
      break;
    case 5:
      fprintf(stream, "  En passant: %s", SQUARE_NAMES[p.ep_square]);
      break;
    case 4:
      fputs("  Castling  : ", stream);
      for (Color c = WHITE; c <= BLACK; c++)
        for (int kind = 0; kind < 2; kind++)
          if (p.castling_rights & castle_bits[c][kind])
            fprintf(stream, "%s%s ", SQUARE_NAMES[p.castle_squares[c][2]],
                    SQUARE_NAMES[p.castle_squares[c][kind]]);
      break;
    case 3:
      fprintf(stream, "  HM Clock  : %d", (int)p.halfmove_clock);
      break;
    case 2:
      fprintf(stream, "  Kings     : %s %s", SQUARE_NAMES[p.king_square[WHITE]],
              SQUARE_NAMES[p.king_square[BLACK]]);
      break;
    case 1:
      fprintf(stream, "  Material  : %d : %d", (int)p.material[WHITE], (int)p.material[BLACK]);
      break;
    case 0:
      fprintf(stream, "  PoSq      : %d : %d", (int)p.pst_sum[WHITE], (int)p.pst_sum[BLACK]);
      break;
    default:
      break;
  }
}

}  // namespace

void print_board(FILE* stream, const Position& p) {
  char fen[FEN_BUFFER_SIZE];
  write_fen(p, fen);
  fprintf(stream, "\n   FEN: %s\n\n", fen);
  fputs("     *------------------------*\n", stream);
  for (int rank = 7; rank >= 0; rank--) {
    fprintf(stream, "   %d |", rank + 1);
    for (int file = 0; file < 8; file++) {
      const Square s = rank * 8 + file;
      const Bitboard bit = square_bit(s);
      const char* cell = nullptr;
      for (int t = PAWN; t <= KING && !cell; t++) {
        if (p.pieces[WHITE][t] & bit) cell = WHITE_CELLS[t];
        else if (p.pieces[BLACK][t] & bit) cell = BLACK_CELLS[t];
      }
      // a1 is dark, and colours alternate along ranks and files.
      if (!cell) cell = (file + rank) % 2 == 0 ? ":::" : "   ";
      fputs(cell, stream);
    }
    fputs("|", stream);
    print_side_column(stream, p, rank);
    fputs("\n", stream);
  }
  fputs("     *------------------------*\n", stream);
  fputs("       a  b  c  d  e  f  g  h \n", stream);
}
