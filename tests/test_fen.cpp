// FEN reading and writing: fields, castling notations, the limits of the
// reader, and the positions it refuses.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/position.h"

namespace {

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

Position& scratch() {
  static Position p;
  return p;
}

// Reads text into the scratch position; the stop index is -1 on failure.
int read(const std::string& text, int* stop = nullptr) {
  int stop_index = -1;
  const int ok = read_fen(scratch(), text.c_str(), &stop_index);
  if (stop) *stop = ok ? stop_index : -1;
  return ok;
}

std::string written(const Position& p) {
  char buffer[FEN_BUFFER_SIZE];
  write_fen(p, buffer);
  return buffer;
}

void expect_derived_values_fresh(const Position& p) {
  EXPECT_EQ(p.key, compute_key(p));
  EXPECT_EQ(p.pawn_key, compute_pawn_key(p));
  for (Color c = WHITE; c <= BLACK; c++) {
    EXPECT_EQ(p.material[c], compute_material(p, c));
    EXPECT_EQ(p.pst_sum[c], compute_pst_sum(p, c));
  }
  EXPECT_EQ(p.occupied, p.pieces[WHITE][0] | p.pieces[BLACK][0]);
}

TEST(FenRead, StartPositionMatchesSetUp) {
  static Position expected;
  set_start_position(expected);
  Position& p = scratch();
  memset(&p, 0x5a, sizeof p);  // nothing may survive from an earlier position
  int stop = 0;
  ASSERT_EQ(read(START_FEN, &stop), 1);
  EXPECT_EQ(stop, 56);
  EXPECT_EQ(memcmp(&p, &expected, offsetof(Position, undo)), 0);
  EXPECT_EQ(p.undo[UNDO_DEPTH - 1].ep_square, NO_SQUARE);
  EXPECT_EQ(p.undo[0].key, 0u);
}

TEST(FenRead, FileLetterCastlingAndChess960Rooks) {
  ASSERT_EQ(read("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"), 1);
  Position& p = scratch();
  EXPECT_EQ(p.castling_rights, 15);
  EXPECT_EQ(p.castle_notation, DIALECT_SHREDDER);
  EXPECT_EQ(p.castle_squares[WHITE][0], 7);
  EXPECT_EQ(p.castle_squares[WHITE][1], 0);
  EXPECT_EQ(p.castle_squares[BLACK][0], 63);
  EXPECT_EQ(p.castle_squares[BLACK][1], 56);

  // K takes the highest rook of the first rank; rights not given leave no rook.
  ASSERT_EQ(read("4k3/8/8/8/8/8/8/RKR5 w K - 0 1"), 1);
  EXPECT_EQ(p.castling_rights, CASTLE_WHITE_SHORT);
  EXPECT_EQ(p.castle_squares[WHITE][0], 2);
  EXPECT_EQ(p.castle_squares[WHITE][1], NO_SQUARE);
  EXPECT_EQ(p.castle_squares[WHITE][2], 1);
  EXPECT_EQ(p.castle_notation, DIALECT_STANDARD);

  // A file letter picks an inner rook where K would take the outer one.
  ASSERT_EQ(read("1r2k1r1/8/8/8/8/8/8/RR2K2R w BHb - 0 1"), 1);
  EXPECT_EQ(p.castle_squares[WHITE][1], 1);
  EXPECT_EQ(p.castle_squares[WHITE][0], 7);
  EXPECT_EQ(p.castle_squares[BLACK][1], 57);
  EXPECT_EQ(p.castling_rights, CASTLE_WHITE_SHORT | CASTLE_WHITE_LONG | CASTLE_BLACK_LONG);
}

// Rights without a castling rook on the right side of the king, or with the
// king off its back rank, are dropped along with their rook squares.
TEST(FenRead, UnusableCastlingRightsDropped) {
  const struct {
    const char* fen;
    int rights;
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", CASTLE_WHITE_SHORT | CASTLE_BLACK_LONG},
      {"4k3/8/8/8/8/8/8/R5K1 w K - 0 1", 0},          // the only rook is on the long side
      {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", 0},        // king off the first rank
      {"4k3/8/8/8/8/8/8/4KB1R w F - 0 1", 0},         // f1 holds no rook
      {"4k3/8/8/8/8/8/8/4K2R w Hh - 0 1", CASTLE_WHITE_SHORT},
      {"r3k3/8/8/8/8/8/8/4K3 w AHah - 0 1", CASTLE_BLACK_LONG},
      {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", 0},         // the king's own file
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read(c.fen), 1) << c.fen;
    const Position& p = scratch();
    EXPECT_EQ(p.castling_rights, c.rights) << c.fen;
    for (Color color = WHITE; color <= BLACK; color++)
      for (int kind = 0; kind < 2; kind++) {
        const int square = p.castle_squares[color][kind];
        if (p.castling_rights & castle_bits[color][kind]) {
          EXPECT_NE(square, NO_SQUARE) << c.fen;
          EXPECT_EQ(p.board[square], ROOK) << c.fen;
        } else {
          EXPECT_EQ(square, NO_SQUARE) << c.fen;
        }
      }
    expect_derived_values_fresh(p);
  }
}

TEST(FenRead, EnPassantSquareKeptOnlyWhenAPawnJustPassedIt) {
  const struct {
    const char* fen;
    int ep_square;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 20},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 45},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3 0 1", NO_SQUARE},  // wrong side
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e4 0 1", NO_SQUARE},  // wrong rank
      {"rnbqkbnr/pppppppp/8/8/4P3/4N3/PPPP1PPP/RNBQKB1R b KQkq e3 0 1", NO_SQUARE},  // occupied
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1", NO_SQUARE},   // no pawn ahead
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPPNPPP/RNBQKB1R b KQkq e3 0 1", NO_SQUARE},  // start square full
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e9 0 1", NO_SQUARE},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e~ 0 1", NO_SQUARE},
      // Taking on c6 would clear the fifth rank between the rook and the king.
      {"4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1", NO_SQUARE},
      {"4k3/8/8/KPpP3r/8/8/8/8 w - c6 0 1", 42},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read(c.fen), 1) << c.fen;
    EXPECT_EQ(scratch().ep_square, c.ep_square) << c.fen;
    expect_derived_values_fresh(scratch());
  }
}

TEST(FenRead, ClocksSideAndStopIndex) {
  const struct {
    const char* fen;
    int side;
    int halfmove;
    int move_number;
    int stop;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 5 40", WHITE, 5, 40, 30},
      {"4k3/8/8/8/8/8/8/4K3 b - - 100 120", BLACK, 100, 120, 33},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", BLACK, 0, 1, 29},
      {"4k3/8/8/8/8/8/8/4K3 w - 0 1", WHITE, 0, 1, 27},  // no en-passant field
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2", WHITE, 0, 1, 29},
      {"4k3/8/8/8/8/8/8/4K3 w - - 10000 10000", WHITE, 10000, 10000, 37},
      {"4k3/8/8/8/8/8/8/4K3 w - - 10001 3", WHITE, 0, 3, 33},
      {"4k3/8/8/8/8/8/8/4K3 w - - -7 99999999999999999999", WHITE, 0, 0, 49},
      {"4k3/8/8/8/8/8/8/4K3 w - -  7", WHITE, 0, 7, 28},  // empty halfmove field
  };
  for (const auto& c : cases) {
    int stop = 0;
    ASSERT_EQ(read(c.fen, &stop), 1) << c.fen;
    const Position& p = scratch();
    EXPECT_EQ(p.side_to_move, c.side) << c.fen;
    EXPECT_EQ(p.halfmove_clock, c.halfmove) << c.fen;
    EXPECT_EQ(p.move_number, c.move_number) << c.fen;
    EXPECT_EQ(stop, c.stop) << c.fen;
    EXPECT_EQ(p.undo_count, 0);
  }
}

TEST(FenRead, InCheckFlag) {
  ASSERT_EQ(read("4k3/8/8/8/8/8/8/4K2r w - - 0 1"), 1);
  EXPECT_EQ(scratch().in_check, 1);
  ASSERT_EQ(read("4k3/8/8/8/8/8/8/4KN1r w - - 0 1"), 1);
  EXPECT_EQ(scratch().in_check, 0);
  ASSERT_EQ(read("4k3/3P4/8/8/8/8/8/4K3 b - - 0 1"), 1);
  EXPECT_EQ(scratch().in_check, 1);
}

// Every refusal names its reason.
TEST(FenRead, RefusalsNameTheirReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "the FEN is empty"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "the FEN has no side to move"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ", "the FEN has no side to move"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "the FEN has no castling field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ", "the FEN has no castling field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", "the FEN has no en-passant field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ", "the FEN has no en-passant field"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e", "the en-passant field has no rank"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0",
       "the FEN has a halfmove clock but no move number"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 ",
       "the FEN has a halfmove clock but no move number"},
      {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       "a rank of the placement has more than eight squares"},
      {"4k3/8/8/8/8/8/8/44K3 w - - 0 1", "a rank of the placement has more than eight squares"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",
       "the placement has more than eight ranks"},
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", "white has no king"},
      {"8/8/8/8/8/8/8/4K3 b - - 0 1", "black has no king"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "white has more than one king"},
      {"3kk3/8/8/8/8/8/8/4K3 w - - 0 1", "black has more than one king"},
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "white has more than eight pawns"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "black has more than eight pawns"},
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1",
       "white has more promoted pieces than missing pawns"},
      {"nnnnknnn/pppppppp/8/8/8/8/8/4K3 w - - 0 1", "black has more promoted pieces than missing pawns"},
      {"4k3/8/8/8/8/8/8/3PK3 w - - 0 1", "a pawn stands on the first or last rank"},
      {"3pk3/8/8/8/8/8/8/4K3 w - - 0 1", "a pawn stands on the first or last rank"},
      {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", "white is in check with black to move"},
      {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", "black is in check with white to move"},
  };
  for (const auto& c : cases) {
    int stop = 0;
    const char* reason = nullptr;
    EXPECT_EQ(read_fen(scratch(), c.text, &stop, &reason), 0) << '"' << c.text << '"';
    EXPECT_STREQ(reason, c.reason) << '"' << c.text << '"';
  }
  // A FEN that is read leaves the reason alone.
  const char* reason = "untouched";
  int stop = 0;
  EXPECT_EQ(read_fen(scratch(), START_FEN, &stop, &reason), 1);
  EXPECT_STREQ(reason, "untouched");
}

// A FEN that ends after the en-passant field, as EPD lines and several GUIs
// write it, has the clocks of a fresh game; the stop index is the end of
// that field, so that "moves" is read next.
TEST(FenRead, FourFieldsTakeTheClocksOfAFreshGame) {
  const struct {
    std::string text;
    int halfmove, move_number, stop;
    int ep_square;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0, 1, 52, NO_SQUARE},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -  \t", 0, 1, 52, NO_SQUARE},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4", 0, 1, 52, NO_SQUARE},
      {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 0, 1, 56, 20},
      {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 moves d4e3", 0, 1, 56, 20},
      // six fields as before: clocks as written, a word after them not read
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 30 moves e2e4", 7, 30, 57, NO_SQUARE},
      // "movesx" is no "moves": it is read as the halfmove clock
      {"4k3/8/8/8/8/8/8/4K3 w - - movesx 5", 0, 5, 34, NO_SQUARE},
  };
  for (const auto& c : cases) {
    int stop = 0;
    ASSERT_EQ(read(c.text, &stop), 1) << c.text;
    EXPECT_EQ(scratch().halfmove_clock, c.halfmove) << c.text;
    EXPECT_EQ(scratch().move_number, c.move_number) << c.text;
    EXPECT_EQ(stop, c.stop) << c.text;
    EXPECT_EQ(scratch().ep_square, c.ep_square) << c.text;
    expect_derived_values_fresh(scratch());
  }
  // The same position as with its six fields.
  ASSERT_EQ(read("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"), 1);
  EXPECT_EQ(written(scratch()), "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
}

// Overlong placements fail instead of writing past the board; positions the
// generator cannot work on are refused.
TEST(FenRead, UnusablePositionsRefused) {
  const char* cases[] = {
      "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // nine squares
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR1 w KQkq - 0 1",   // nine on rank 1
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1",  // nine ranks
      "4k3/8/8/8/8/8/8/4K3/K w - - 0 1",
      "4k3/8/8/8/8/8/8/44K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/8 w - - 0 1",        // no white king
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",     // two white kings
      "3kk3/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/3PK3 w - - 0 1",     // pawn on the first rank
      "3pk3/8/8/8/8/8/8/4K3 w - - 0 1",     // pawn on the last rank
      "4k3/8/8/8/8/8/8/4K2r b - - 0 1",     // white, not to move, in check
      "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",
      // material no game reaches, which could overflow a move list
      "4k3/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1",  // queens beside eight pawns
      "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",              // nine pawns
      "k7/8/QQQQQQQQ/QQQQQQQQ/8/8/8/7K w - - 0 1",          // sixteen queens
  };
  for (const char* text : cases) EXPECT_EQ(read(text), 0) << text;
  // nine queens and the rest of the start material, with no pawns left
  EXPECT_EQ(read("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"), 1);
}

TEST(FenRead, UnknownCharactersSkipped) {
  ASSERT_EQ(read("4k3/8/8/8/8/8/8/4K3x9 w -Z - 0 1"), 1);
  EXPECT_EQ(written(scratch()), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}

TEST(FenWrite, RoundTrips) {
  const char* cases[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w FHfh - 2 9",
      "1r2k1r1/8/8/8/8/8/8/R3K2R w Qq - 0 1",
      "8/8/8/8/8/8/8/k6K b - - 100 12",
      "4k3/8/8/8/8/8/8/7K w - - 0 1",
  };
  for (const char* fen : cases) {
    ASSERT_EQ(read(fen), 1) << fen;
    EXPECT_EQ(written(scratch()), fen);
  }
}

TEST(FenWrite, CastlingNotationAndReturnedLength) {
  ASSERT_EQ(read(START_FEN), 1);
  char buffer[FEN_BUFFER_SIZE];
  EXPECT_EQ(write_fen(scratch(), buffer), 57);
  ASSERT_EQ(read("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"), 1);
  EXPECT_EQ(written(scratch()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w AHah - 0 1");
  ASSERT_EQ(read("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ha - 0 1"), 1);
  EXPECT_EQ(written(scratch()), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ah - 0 1");
  ASSERT_EQ(read("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 1);
  scratch().castle_notation = DIALECT_SHREDDER;
  EXPECT_EQ(written(scratch()), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}

// The en-passant square written is the one the moves made, not a stale one.
TEST(FenWrite, AfterMoves) {
  Position& p = scratch();
  set_start_position(p);
  for (const char* text : {"e2e4", "d7d5", "e4e5", "f7f5"}) {
    const Move m = text_to_legal_move(text, p);
    ASSERT_NE(m, NO_MOVE_PARSED) << text;
    make_move(p, m);
  }
  EXPECT_EQ(written(p), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
}

}  // namespace
