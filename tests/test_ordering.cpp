// Move ordering: the scoring rows, the count of best-first picks, and the
// exact order in which the picker hands moves out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/movegen.h"
#include "core/position.h"
#include "search/ordering.h"

namespace {

std::string text(Move m) {
  if (m == 1 || m == 4) return "O-O";
  if (m == 2 || m == 8) return "O-O-O";
  static const char* const PROMOTION = "  nbrq";
  std::string s;
  for (Square sq : {move_from(m), move_to(m)}) {
    s += (char)('a' + file_of(sq));
    s += (char)('1' + rank_of(sq));
  }
  if (move_promotion(m)) s += PROMOTION[move_promotion(m)];
  return s;
}

// A position with its generated, not yet scored list.
struct Node {
  std::unique_ptr<Position> position{new Position()};
  MoveEntry buffer[MAX_MOVES];
  MoveList list;

  explicit Node(const char* fen) {
    int stop = 0;
    EXPECT_EQ(read_fen(*position, fen, &stop), 1) << fen;
    init_move_list(list, buffer, *position);
    generate_all(list);
  }

  Move find(const std::string& t) const {
    for (const MoveEntry* e = list.begin; e != list.end; ++e)
      if (text(e->move) == t) return e->move;
    ADD_FAILURE() << "no move " << t;
    return 0;
  }

  int32_t score_of(const std::string& t) const {
    for (const MoveEntry* e = list.begin; e != list.end; ++e)
      if (text(e->move) == t) return e->score;
    ADD_FAILURE() << "no move " << t;
    return 0;
  }

  std::vector<std::string> pick_all() {
    std::vector<std::string> order;
    while (Move m = pick_next_move(list)) order.push_back(text(m));
    return order;
  }
};

// Every kind of row: promotions with and without capture, en passant,
// castling, a minor taking a higher type, a capture through the exchange.
const char* const MIXED = "r3k3/1P6/8/3pP3/b7/2N5/8/4K2R w K d6 0 1";

TEST(Ordering, ScoreRows) {
  Node n(MIXED);
  ASSERT_EQ(n.list.total, 32u);
  n.list.hash_move = n.find("b7b8n");
  const Move killers[2] = {n.find("h1h7"), 0};
  const Move mate_killers[2] = {0, n.find("c3e4")};
  score_moves(n.list, killers, mate_killers);

  const struct {
    const char* move;
    int32_t score;
  } rows[] = {
      {"b7b8n", SCORE_HASH_MOVE},         // the hash move, even an under-promotion
      {"c3e4", SCORE_MATE_KILLER},        // second mate-killer slot
      {"O-O", SCORE_CASTLING},
      {"b7a8q", SCORE_QUEEN_PROMOTION},   // with capture
      {"b7b8q", SCORE_QUEEN_PROMOTION},
      {"b7a8r", -32764},
      {"b7a8b", -32765},
      {"b7a8n", -32766},
      {"b7b8r", -32764},
      {"b7b8b", -32765},
      {"c3a4", 315 - 310},                // knight takes bishop: no exchange needed
      {"c3d5", 100},                      // knight takes pawn: exchange value
      {"e5d6", 15 - 19},                  // en passant counts as a quiet move
      {"h1h7", SCORE_KILLER},
      {"h1h5", 13 - 10},                  // piece-square gain
      {"e1d2", 12 - 11},
      {"c3b1", 4 - 12},
  };
  for (const auto& r : rows) EXPECT_EQ(n.score_of(r.move), r.score) << r.move;
  // Good: hash, mate killer, castling, two queen promotions, two captures,
  // killer; then an eighth of the other 24.
  EXPECT_EQ(n.list.select_limit, 8u + (24u >> 3));
}

TEST(Ordering, CaptureRowsCompareTypeCodes) {
  const struct {
    const char* fen;
    const char* move;
    int32_t score;
  } cases[] = {
      {"4k3/8/8/8/4q3/3P4/8/4K3 w - - 0 1", "d3e4", 950 - 100},      // lower type takes higher
      {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", 315 - 310},      // undefended, still 5
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1d2", 520},              // by the king: the value
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 100 - 950},     // exchange value
      {"4k3/8/2p5/1n6/8/3B4/8/4K3 w - - 0 1", "d3b5", 310 - 315},    // bishop takes knight: exchange
  };
  const Move none[2] = {0, 0};
  for (const auto& c : cases) {
    Node n(c.fen);
    score_moves(n.list, none, none);
    EXPECT_EQ(n.score_of(c.move), c.score) << c.fen << " " << c.move;
  }
}

TEST(Ordering, PickerOrderWithSwapsAndListOrderTail) {
  Node n(MIXED);
  n.list.hash_move = n.find("b7b8n");
  const Move killers[2] = {n.find("h1h7"), 0};
  const Move mate_killers[2] = {0, n.find("c3e4")};
  score_moves(n.list, killers, mate_killers);
  ASSERT_EQ(n.list.select_limit, 11u);
  // Picks 0 to 11 best-first, ties to the entry nearest the front after the
  // earlier swaps (b7b8q before b7a8q, h1h4 before h1h5); then the list as
  // the swaps left it.
  const std::vector<std::string> expected = {
      "b7b8n", "c3e4",  "b7b8q", "b7a8q", "c3d5",  "h1h7",  "O-O",   "c3a4",
      "h1h4",  "h1h5",  "h1f1",  "h1h3",  "c3b1",  "c3d1",  "c3a2",  "c3e2",
      "b7a8b", "c3b5",  "b7b8b", "h1g1",  "h1h2",  "e5d6",  "b7a8r", "b7b8r",
      "h1h6",  "e5e6",  "h1h8",  "b7a8n", "e1f1",  "e1d2",  "e1e2",  "e1f2"};
  EXPECT_EQ(n.pick_all(), expected);
  EXPECT_EQ(n.list.picked, 32u);
  EXPECT_EQ(pick_next_move(n.list), 0u);
}

TEST(Ordering, StartPositionPickOrder) {
  Node n("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  n.list.hash_move = n.find("g1f3");
  const Move killers[2] = {0, n.find("b1c3")};
  const Move none[2] = {0, 0};
  score_moves(n.list, killers, none);
  EXPECT_EQ(n.list.select_limit, 2u + (18u >> 3));
  const std::vector<std::string> expected = {
      "g1f3", "b1c3", "d2d4", "e2e4", "c2c4", "c2c3", "d2d3", "b2b3", "e2e3", "b2b4",
      "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "a2a4", "a2a3", "g1h3"};
  EXPECT_EQ(n.pick_all(), expected);
}

TEST(Ordering, SelectLimitWithoutGoodMoves) {
  Node n("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const Move none[2] = {0, 0};
  n.list.end = n.list.begin + 7;
  n.list.total = 7;
  score_moves(n.list, none, none);
  EXPECT_EQ(n.list.select_limit, 0u);
  // Only the first pick is best-first: c2c4 (+5) comes first, then the
  // rest in list order with a2a3 swapped into c2c4's place.
  EXPECT_EQ(n.pick_all(), (std::vector<std::string>{"c2c4", "a2a4", "b2b3", "b2b4", "c2c3", "a2a3", "d2d3"}));
}

TEST(Ordering, ExcludedEntriesAreNeverHandedOut) {
  Position p;
  MoveEntry buffer[4] = {{100, 5}, {200, SCORE_EXCLUDED}, {300, 5}, {400, 7}};
  MoveList list;
  init_move_list(list, buffer, p);
  buffer[0] = {100, 5};
  list.end = buffer + 4;
  list.total = 4;
  list.select_limit = 1;
  EXPECT_EQ(pick_next_move(list), 400u);  // best-first
  EXPECT_EQ(pick_next_move(list), 300u);  // best-first: first of the two 5s left
  EXPECT_EQ(pick_next_move(list), 100u);  // list order, the excluded one skipped
  EXPECT_EQ(pick_next_move(list), 0u);
  EXPECT_EQ(list.picked, 3u);

  MoveEntry excluded[2] = {{100, SCORE_EXCLUDED}, {200, SCORE_EXCLUDED}};
  init_move_list(list, excluded, p);
  excluded[0] = {100, SCORE_EXCLUDED};
  list.end = excluded + 2;
  EXPECT_EQ(pick_next_move(list), 0u);  // best-first finds nothing
  list.picked = 1;
  EXPECT_EQ(pick_next_move(list), 0u);  // list order finds nothing
}

}  // namespace
