// Move text: writing in the three castling notations, reading coordinates and
// castling texts, and the legal-move filter for text from outside.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "core/position.h"

namespace {

// Drives the move writer and the two readers with fixed positions and compares whole move words,
// so a wrong capture, promotion or flag field fails as surely as a wrong square. Each case loads a
// FEN into one shared position, then writes or reads a move there. text_to_move is checked for
// what it makes of a text by itself, text_to_legal_move for refusing what cannot be played. The
// last test closes the circle by writing generated moves and reading them back.
const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Every call refills the same static record and returns a reference to it, so a position obtained
// earlier changes with the next load. Finish with one position before loading another.
Position& load(const char* fen) {
  static Position p;
  int stop = 0;
  // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function returning
  // void. After a failed read the caller still goes on with p.
  EXPECT_EQ(read_fen(p, fen, &stop), 1) << fen;
  return p;
}

std::string text_of(Move m, const Position& p, int notation) {
  // Five characters and the terminator: a move without promotion is padded with a space ("e2e4 "),
  // a promotion fills the fifth place ("e7e8q").
  char out[6];
  move_to_text(out, m, p, notation);
  return out;
}

TEST(MoveText, WritesCastlingPerNotation) {
  // Castling words are bare numbers, not from/to pairs: 1 and 2 are white's short and long
  // castling, 4 and 8 black's. Notation 2 names the rook's square as the target, so word 1 from e1
  // with the rook on h1 gives "e1h1" but with the rook on g1 gives "e1g1", the same as the king's
  // own target.
  const struct {
    const char* fen;
    Move move;
    const char* texts[3];  // notation 0, 1, 2
  } cases[] = {
      {START_FEN, 1, {"e1g1 ", "e1g1 ", "e1h1 "}},
      {START_FEN, 2, {"e1c1 ", "e1c1 ", "e1a1 "}},
      {START_FEN, 8, {"e8c8 ", "e8c8 ", "e8a8 "}},  // black's squares with white to move
      {"4k3/8/8/8/8/8/8/4K1R1 w G - 0 1", 1, {"e1g1 ", "e1g1 ", "e1g1 "}},
      // A king away from e1 castles as king takes rook in every notation.
      {"4k3/8/8/8/8/8/8/1K3R2 w F - 0 1", 1, {"b1f1 ", "b1f1 ", "b1f1 "}},
      {"r5kr/8/8/8/8/8/8/RK5R w KQkq - 0 1", 2, {"b1a1 ", "b1a1 ", "b1a1 "}},
      {"r5kr/8/8/8/8/8/8/RK5R b KQkq - 0 1", 4, {"g8h8 ", "g8h8 ", "g8h8 "}},
  };
  for (const auto& c : cases) {
    const Position& p = load(c.fen);
    for (int notation = 0; notation < 3; notation++)
      EXPECT_EQ(text_of(c.move, p, notation), c.texts[notation]) << c.fen << " " << notation;
  }
}

TEST(MoveText, WritesOrdinaryMovesAndPromotions) {
  const Position& p = load(START_FEN);
  // Squares count from a1 = 0 as rank * 8 + file, so e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 =
  // 28. The words below need not be playable in the start position: the text comes from the word's
  // squares and promotion piece.
  EXPECT_EQ(text_of(make_move_word(12, 28, 0, PAWN, 0), p, 0), "e2e4 ");
  EXPECT_EQ(text_of(make_move_word(52, 60, 0, PAWN, QUEEN), p, 2), "e7e8q");
  EXPECT_EQ(text_of(make_move_word(49, 56, ROOK, PAWN, KNIGHT), p, 0), "b7a8n");
  // The en passant flag shares the word with the squares and must not show in the text.
  EXPECT_EQ(text_of(make_move_word(49, 57, 0, PAWN, BISHOP) | EP_CHANCE, p, 0), "b7b8b");

  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  print_move(stream, make_move_word(6, 21, 0, KNIGHT, 0), p, 0);
  print_move(stream, make_move_word(54, 62, 0, PAWN, ROOK), p, 0);
  // The stream must be closed before buffer and size are read, since open_memstream only brings
  // them up to date on a flush or close. The buffer then belongs to the caller, hence the free.
  fclose(stream);
  // The space between the moves is the padding of the first one; the promotion has none after it.
  EXPECT_EQ(std::string(buffer, size), "g1f3 g7g8r");
  free(buffer);
}

TEST(MoveText, ReadsTexts) {
  const char* castled = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* no_rights = "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1";
  const char* promotion = "8/4P2k/8/8/8/8/8/4K3 w - - 0 1";
  // The expected words show how little this reader checks: "e7e8" yields a pawn move with no
  // promotion piece, and text after a valid fifth letter is ignored. Taking on d5 records the
  // captured pawn, while en passant onto d6 records 0, as the target square is empty. King onto
  // own rook means castling only while the right exists; otherwise it is a move onto an own piece.
  const struct {
    const char* fen;
    const char* text;
    Move expected;
  } cases[] = {
      {START_FEN, "e2e4", make_move_word(12, 28, 0, PAWN, 0)},
      {START_FEN, "g1f3", make_move_word(6, 21, 0, KNIGHT, 0)},
      {START_FEN, "e2e4q", make_move_word(12, 28, 0, PAWN, QUEEN)},  // trusted as written
      {castled, "e1g1", 1},
      {castled, "e1h1", 1},
      {castled, "e1a1", 2},
      {castled, "e1c1", 2},
      {castled, "O-O", 1},
      {castled, "0-0-0", 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", 4},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 8},
      {no_rights, "e1g1", 1},  // the standard king move needs no right
      {no_rights, "e1h1", NO_MOVE_PARSED},  // own rook on h1
      {no_rights, "e1f1", make_move_word(4, 5, 0, KING, 0)},
      {"4k3/8/8/8/8/8/8/1K3R2 w F - 0 1", "b1f1", 1},
      {promotion, "e7e8q", make_move_word(52, 60, 0, PAWN, QUEEN)},
      {promotion, "e7e8n", make_move_word(52, 60, 0, PAWN, KNIGHT)},
      {promotion, "e7e8", make_move_word(52, 60, 0, PAWN, 0)},
      {promotion, "e7e8Q", NO_MOVE_PARSED},
      {promotion, "e7e8qxyz", make_move_word(52, 60, 0, PAWN, QUEEN)},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", make_move_word(28, 35, PAWN, PAWN, 0)},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", make_move_word(36, 43, 0, PAWN, 0)},
      {START_FEN, "e7e5", NO_MOVE_PARSED},  // not the side's piece
      {START_FEN, "e3e4", NO_MOVE_PARSED},  // empty square
      {START_FEN, "a1b1", NO_MOVE_PARSED},  // onto an own piece
      {START_FEN, "i2i4", NO_MOVE_PARSED},
      {START_FEN, "e9e4", NO_MOVE_PARSED},
      {START_FEN, "e2", NO_MOVE_PARSED},
      {START_FEN, "", NO_MOVE_PARSED},
      {START_FEN, "O-X", NO_MOVE_PARSED},
      {START_FEN, "O-O-", NO_MOVE_PARSED},
  };
  for (const auto& c : cases) {
    const Position& p = load(c.fen);
    EXPECT_EQ(text_to_move(c.text, p), c.expected) << c.fen << " \"" << c.text << '"';
  }
}

// The flag needs an enemy pawn beside the target square that could really take. With king a4, pawn
// d4 and rook h4, d4xe3 would remove both d4 and e4 from the rank and expose the king; a further
// pawn on f4 keeps it closed, so the flag returns.
TEST(MoveText, DoublePushEnPassantChance) {
  const struct {
    const char* fen;
    const char* text;
    bool chance;
  } cases[] = {
      {START_FEN, "e2e4", false},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", true},
      {"8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1", "e2e4", false},  // taking would open the rank
      {"8/8/8/8/k2p1p1R/8/4P3/4K3 w - - 0 1", "e2e4", true},
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5", true},
      {"4k3/3p4/8/8/8/8/8/4K3 b - - 0 1", "d7d5", false},
  };
  for (const auto& c : cases) {
    const Position& p = load(c.fen);
    const Move m = text_to_move(c.text, p);
    // Stops here on an unreadable text, so the flag is tested only on a real move word.
    ASSERT_NE(m, NO_MOVE_PARSED) << c.fen;
    EXPECT_EQ((m & EP_CHANCE) != 0, c.chance) << c.fen << " " << c.text;
  }
}

// Outside text is played only when it names one of the legal moves.
TEST(MoveText, LegalFilter) {
  // Several texts that text_to_move accepts are refused here, such as "e1g1" without rights and
  // "e7e8" without a piece. In the refused en passant, b5xc6 removes c5 and opens e7-a3 onto the
  // king; in the accepted one, e4xd3 lands between the queen on f1 and the king on b5.
  const struct {
    const char* fen;
    const char* text;
    bool accepted;
  } cases[] = {
      {START_FEN, "e2e4", true},
      {START_FEN, "e2e5", false},
      {START_FEN, "e1g1", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1g1", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", true},
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1f1", false},   // onto an attacked square
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1f2", true},
      {"4k3/8/8/8/8/8/5r2/4K3 w - - 0 1", "e1d1", true},
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d2", false},   // stays in the rook's line
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1e2", true},
      {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1f1", false},    // stays in check
      {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", "e1e2", true},
      {"8/4P2k/8/8/8/8/8/4K3 w - - 0 1", "e7e8", false},    // promotion piece missing
      {"8/4P2k/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
      // En passant from set-up positions: refused where taking the passed
      // pawn opens the bishop's diagonal, accepted where it blocks a check.
      {"8/4b3/1k6/1Pp5/8/K1n5/8/1r6 w - c6 0 1", "b5c6", false},
      {"8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1", "e4d3", true},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "nonsense", false},
  };
  for (const auto& c : cases) {
    Position& p = load(c.fen);
    const Move m = text_to_legal_move(c.text, p);
    EXPECT_EQ(m != NO_MOVE_PARSED, c.accepted) << c.fen << " " << c.text;
    if (c.accepted) {
      // The filter must hand on the plain reader's word unchanged, flags included.
      EXPECT_EQ(m, text_to_move(c.text, p));
    }
  }
}

// Every generated move, written in the position's notation, reads back as
// the same word, in standard and Chess960 positions alike.
TEST(MoveText, GeneratedMovesReadBack) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1",
      "1rk3r1/8/8/8/8/8/8/1RK3R1 b BGbg - 0 1",
      "4k3/8/8/8/8/8/8/4KR2 w F - 0 1",
  };
  static MoveEntry buffer[MAX_MOVES];
  for (const char* fen : fens) {
    Position& p = load(fen);
    MoveList list;
    init_move_list(list, buffer, p);
    generate_all(list);
    // An empty list would let the loops below pass without checking anything.
    ASSERT_GT(move_count(list), 0u) << fen;
    // The readers are not told the notation, so each spelling must lead back to the same word.
    // With king e1 and rook f1, "e1g1" and "e1f1" both have to give castling word 1.
    for (int notation = 0; notation < 3; notation++)
      for (const MoveEntry* e = list.begin; e != list.end; ++e) {
        const std::string text = text_of(e->move, p, notation);
        // Drops the padding space, so "e2e4 " is read as "e2e4" while "e7e8q" keeps its fifth
        // letter.
        const std::string token = text.back() == ' ' ? text.substr(0, 4) : text;
        EXPECT_EQ(text_to_legal_move(token.c_str(), p), e->move) << fen << " " << text;
      }
  }
}

}  // namespace
