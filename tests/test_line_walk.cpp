// The walk that completes a reported line from the table: legality of every
// move, where it stops, the line memory, and that it changes nothing the
// search reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game_line.h"
#include "support.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "core/position.h"
#include "search/engine.h"
#include "search/line_walk.h"
#include "search/tt.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A 1 MB table and an empty line memory per test.
class LineWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tt_allocate(1));
    line_memory_clear();
    load(START);
  }
  void TearDown() override { tt_free(); }

  void load(const char* fen) {
    int stop = 0;
    ASSERT_EQ(read_fen(position, fen, &stop), 1) << fen;
  }

  // Moves from the position as it is, each legal where it is played.
  std::vector<Move> moves_of(std::initializer_list<const char*> texts) {
    std::vector<Move> moves;
    for (const char* text : texts) {
      const Move m = text_to_legal_move(text, position);
      EXPECT_NE(m, NO_MOVE_PARSED) << text;
      moves.push_back(m);
      make_move(position, m);
    }
    for (size_t i = 0; i < moves.size(); ++i) unmake_move(position);
    return moves;
  }

  // Stores each move as the exact entry of the position it is played from.
  void store_chain(const std::vector<Move>& moves) {
    for (Move m : moves) {
      tt_store(position.key, 0, 5, BOUND_EXACT, 0, m);
      make_move(position, m);
    }
    for (size_t i = 0; i < moves.size(); ++i) unmake_move(position);
  }

  // Walks the line given (empty by default); returns the walked moves.
  std::vector<Move> walk(const std::vector<Move>& given = {}, int* end = nullptr) {
    Move line[MAX_PLY] = {};
    for (size_t i = 0; i < given.size(); ++i) line[i] = given[i];
    const uint64_t key = position.key;
    const int undo = position.undo_count;
    const int result = walk_line(position, line, scratch);
    EXPECT_EQ(position.key, key);
    EXPECT_EQ(position.undo_count, undo);
    if (end) *end = result;
    std::vector<Move> walked;
    for (int i = 0; i < MAX_PLY && line[i]; ++i) walked.push_back(line[i]);
    return walked;
  }

  static uint64_t table_checksum() {
    uint64_t sum = 0;
    const uint64_t* word = reinterpret_cast<const uint64_t*>(tt_buckets);
    const size_t words = (size_t)tt_bucket_count * sizeof(TTBucket) / sizeof(uint64_t);
    for (size_t i = 0; i < words; ++i) sum = sum * 31 + word[i];
    return sum;
  }

  Position position;
  MoveEntry scratch[MAX_MOVES];
};

TEST_F(LineWalk, FollowsTheTableAndReadsItOnly) {
  const std::vector<Move> chain = moves_of({"e2e4", "e7e5", "g1f3", "b8c6"});
  store_chain(chain);
  const uint64_t before = table_checksum();
  const uint32_t used = tt_used_entries;
  int end = -1;
  EXPECT_EQ(walk({}, &end), chain);
  EXPECT_EQ(end, LINE_OPEN);
  // A searched start is kept and continued where the table goes on.
  EXPECT_EQ(walk({chain[0], chain[1]}), chain);
  EXPECT_EQ(table_checksum(), before);
  EXPECT_EQ(tt_used_entries, used);
}

TEST_F(LineWalk, CutsTheLineAtTheFirstIllegalMove) {
  const std::vector<Move> chain = moves_of({"e2e4", "e7e5", "g1f3"});
  store_chain(chain);
  // White's e2e4 again after e2e4, and a move of black's in white's turn.
  EXPECT_EQ(walk({chain[0], chain[0], chain[2]}), chain);
  EXPECT_EQ(walk({chain[1]}), chain);
  // An entry whose move is not legal in its position ends the walk.
  line_memory_clear();
  tt_store(position.key, 0, 5, BOUND_EXACT, 0, chain[1]);
  EXPECT_TRUE(walk().empty());
}

TEST_F(LineWalk, StopsAtARepeatedPositionAndAtTheLimit) {
  const std::vector<Move> cycle = moves_of({"g1f3", "g8f6", "f3g1", "f6g8"});
  store_chain(cycle);
  int end = -1;
  EXPECT_EQ(walk({}, &end), cycle);
  EXPECT_EQ(end, LINE_REPEATS);

  // A chain longer than the limit is followed to WALK_LIMIT moves; a
  // searched part longer than that is kept whole and not extended.
  SetUp();
  std::vector<std::string> texts = legal_game_line(90, position);
  load(START);
  std::vector<Move> game;
  for (const std::string& text : texts) {
    game.push_back(text_to_legal_move(text.c_str(), position));
    make_move(position, game.back());
  }
  for (size_t i = 0; i < game.size(); ++i) unmake_move(position);
  store_chain(game);
  const std::vector<Move> walked = walk({}, &end);
  ASSERT_EQ(walked.size(), (size_t)WALK_LIMIT);
  EXPECT_EQ(end, LINE_OPEN);
  EXPECT_TRUE(std::equal(walked.begin(), walked.end(), game.begin()));
  const std::vector<Move> searched(game.begin(), game.begin() + 80);
  EXPECT_EQ(walk(searched), searched);
}

TEST_F(LineWalk, StopsWhereTheGameEnds) {
  // The table holds a legal move for each position (but a finished game):
  // the walk makes it only while the game goes on.
  const struct {
    const char* fen;
    int end;
    size_t moves;
  } cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", LINE_DRAWN, 0},      // stalemate
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", LINE_MATED, 0},      // checkmate
      {"8/8/3k4/8/8/3K4/8/8 w - - 0 1", LINE_DRAWN, 0},       // bare kings
      {"8/8/3k4/8/8/3K4/4N3/8 w - - 0 1", LINE_DRAWN, 0},     // one knight
      {"8/1b6/3k4/8/8/3K4/4B3/8 w - - 0 1", LINE_DRAWN, 0},   // bishops on one colour
      {"8/2b5/3k4/8/8/3K4/4B3/8 w - - 0 1", LINE_OPEN, 1},    // bishops on both colours
      {"8/8/3k4/8/8/3K4/3NN3/8 w - - 0 1", LINE_OPEN, 1},     // two knights
      {"8/8/3k4/8/8/3K4/3R4/8 w - - 100 80", LINE_DRAWN, 0},  // fifty moves
      {"8/8/3k4/8/8/3K4/3R4/8 w - - 98 80", LINE_OPEN, 1},
      {"8/8/3k4/8/8/3K4/3R4/8 w - - 99 80", LINE_DRAWN, 1},   // the move completes them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    load(c.fen);
    const std::vector<Move> any = legal_moves(position);
    if (!any.empty()) tt_store(position.key, 0, 5, BOUND_EXACT, 0, any[0]);
    int end = -1;
    const std::vector<Move> walked = walk({}, &end);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(walked.size(), c.moves);
  }
}

TEST_F(LineWalk, MemoryCarriesALineTheTableHasLost) {
  const std::vector<Move> chain = moves_of({"d2d4", "d7d5", "c2c4", "e7e6", "b1c3"});
  store_chain(chain);
  EXPECT_EQ(walk(), chain);
  tt_clear();
  EXPECT_EQ(walk(), chain);
  // A table entry comes first: the line goes where it says.
  const std::vector<Move> other = moves_of({"d2d4", "g8f6"});
  tt_store(key_after_move(position, other[0]), 1, 5, BOUND_EXACT, 0, other[1]);
  const std::vector<Move> walked = walk();
  ASSERT_GE(walked.size(), 2u);
  EXPECT_EQ(walked[1], other[1]);
  line_memory_clear();
  tt_clear();
  EXPECT_TRUE(walk().empty());
}

TEST(InsufficientMaterial, OnlyWhereNoMateCanFollow) {
  const struct {
    const char* fen;
    bool dead;
  } cases[] = {
      {"8/8/3k4/8/8/3K4/8/8 w - - 0 1", true},
      {"8/8/3k4/8/8/3K4/4N3/8 w - - 0 1", true},
      {"8/8/3kb3/8/8/3K4/8/8 w - - 0 1", true},
      {"8/1b6/3k4/8/8/3K4/4B3/8 w - - 0 1", true},
      {"8/2b5/3k4/8/8/3K4/4B3/8 w - - 0 1", false},
      {"8/8/3kn3/8/8/3K4/4B3/8 w - - 0 1", false},
      {"8/8/3k4/8/8/3K4/3NN3/8 w - - 0 1", false},
      {"8/8/3k4/8/8/3K4/3P4/8 w - - 0 1", false},
      {"8/8/3k4/8/8/3K4/3R4/8 w - - 0 1", false},
      {"8/8/3k4/8/8/3K4/3Q4/8 w - - 0 1", false},
  };
  for (const auto& c : cases) {
    Position p;
    int stop = 0;
    ASSERT_EQ(read_fen(p, c.fen, &stop), 1) << c.fen;
    EXPECT_EQ(insufficient_material(p), c.dead) << c.fen;
  }
}

}  // namespace
