// The move listing: per suite line, the legal moves in generation order with
// their ordering scores and exchange values, to a file and to standard output.
#include "tools/listmoves.h"

#include <cstdarg>
#include <cstdio>

#include "core/fen.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "core/see.h"
#include "search/ordering.h"
#include "tools/board.h"
#include "tools/perft.h"
#include "tools/suite.h"

namespace {

const char CASE_RULE[] = "\n ==========================================================\n";

char listing_fen[SUITE_FEN_SIZE];
int64_t listing_expected[SUITE_MAX_FIELDS];
Position listing_position;

// Formatted text to both the output file and standard output.
__attribute__((format(printf, 2, 3))) void print_both(FILE* output, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  vfprintf(output, format, args);
  vfprintf(stdout, format, again);
  va_end(again);
  va_end(args);
}

// What the columns hold, written once at the top of the listing.
const char LEGEND[] =
    " Value: the move's ordering score in the search (no hash move, no killers):\n"
    "   32767 a queen promotion, 30 castling;\n"
    "   -32766, -32765, -32764 an under-promotion to knight, bishop, rook (tried last);\n"
    "   a capture by the king: the captured piece's value; by a lower piece: the captured\n"
    "   minus the capturing piece's value; any other capture: its SEE;\n"
    "   a quiet move: its piece-square gain.\n"
    " SEE: the static exchange value of the move, in centipawns.\n";

}  // namespace

// The Value column is the ordering score the search gives each move in the
// position with no hash move and no killers.
int list_moves(const char* input_name, const char* output_name) {
  FILE* input = open_mode_file(input_name, "r");
  if (!input) return 1;
  FILE* output = open_mode_file(output_name, "w");
  if (!output) {
    fclose(input);
    return 1;
  }
  print_both(output, "%s", LEGEND);
  static const Move NO_KILLERS[2] = {0, 0};
  int status = 0;
  int fields = 0;
  const char* reason = "";
  int result;
  for (int number = 1;
       (result = read_suite_line(input, listing_fen, &fields, listing_expected, &reason)) !=
       SUITE_END;
       number++) {
    int stop_index = 0;
    const char* fen_reason = "";
    if (result == SUITE_BROKEN ||
        !read_fen(listing_position, listing_fen, &stop_index, &fen_reason)) {
      if (result == SUITE_BROKEN)
        print_both(output, "%s   Test Case %d:\n\n   FAILURE: %s\n%s", CASE_RULE, number, reason,
                   CASE_RULE);
      else
        print_both(output, "%s   Test Case %d:\n\n   FAILURE: FEN rejected: %s\n%s", CASE_RULE,
                   number, fen_reason, CASE_RULE);
      status = 1;
      continue;
    }
    print_board(output, listing_position);
    print_board(stdout, listing_position);
    print_both(output, "%s   Test Case %d:\n\n", CASE_RULE, number);

    MoveList list;
    init_move_list(list, perft_moves, listing_position);
    generate_all(list);
    score_moves(list, NO_KILLERS, NO_KILLERS);
    const int notation = listing_position.castle_notation;
    int index = 1;
    for (const MoveEntry* e = list.begin; e != list.end; ++e, ++index) {
      char text[6];
      move_to_text(text, e->move, listing_position, notation);
      print_both(output, "%2d: %7s Value = %5d SEE = %4d\n", index, text, (int)e->score,
                 (int)see(e->move, listing_position));
    }
    print_both(output, "%s", CASE_RULE);
  }
  fclose(input);
  fclose(output);
  return status;
}
