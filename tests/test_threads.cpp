// The parallel search on an engine of the test's own: helpers start, count,
// stop and hand over deeper results; their lines are legal in the position.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support.h"
#include "tt_tear.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.reset(new Engine());
    engine->limits.stop = 1;
    engine->options.multipv = 1;
    engine->options.slow_mover = DEFAULT_SLOW_MOVER;
    engine->quiet = 1;
    engine->tables = main_eval_tables();
    ASSERT_TRUE(tt_allocate(16));
  }
  void TearDown() override {
    threads_set_count(1);
    tt_free();
  }

  void load(const char* fen) {
    int stop = 0;
    ASSERT_EQ(read_fen(engine->position, fen, &stop), 1) << fen;
  }

  // Every move of the line is legal in turn; the position is restored.
  void expect_legal_line(const Move* line) {
    Position& p = engine->position;
    int played = 0;
    for (; played < MAX_PLY && line[played]; ++played) {
      bool legal = false;
      for (Move m : legal_moves(p)) legal = legal || m == line[played];
      if (!legal) {
        ADD_FAILURE() << "illegal move " << played << " in the line";
        break;
      }
      make_move(p, line[played]);
    }
    while (played-- > 0) unmake_move(p);
  }

  std::unique_ptr<Engine> engine;
};

TEST_F(Threads, CountIsClampedAndKept) {
  EXPECT_EQ(threads_count(), 1);
  threads_set_count(3);
  EXPECT_EQ(threads_count(), 3);
  threads_set_count(0);
  EXPECT_EQ(threads_count(), 1);
  threads_set_count(2);
  EXPECT_EQ(threads_count(), 2);
}

TEST_F(Threads, HelpersSearchTheSameRootAndAreCountedAndStopped) {
  threads_set_count(4);
  threads_wait_ready();
  const char* const fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    load(fen);
    engine->limits = SearchLimits{};
    engine->limits.depth = 8;
    search_root(*engine);
    EXPECT_FALSE(threads_searching());
    EXPECT_EQ(engine->limits.stop, 1);
    // Every thread's moves are counted.
    EXPECT_GT(search_nodes(*engine), engine->stats.node_count);
    expect_legal_line(engine->lines[0].line_pv);
    const HelperResult* deeper = threads_deeper_result(0);
    ASSERT_NE(deeper, nullptr);
    EXPECT_LE(deeper->depth, 8);
    expect_legal_line(deeper->lines[0].line_pv);
  }
}

TEST_F(Threads, NodeLimitCountsTheHelpers) {
  threads_set_count(4);
  threads_wait_ready();
  load("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  engine->limits = SearchLimits{};
  engine->limits.nodes = 200000;
  search_root(*engine);
  EXPECT_GE(search_nodes(*engine), 200000u);
  // The main thread's share alone stays well below the limit.
  EXPECT_LT(engine->stats.node_count, 200000u);
}

// A search from cleared tables, as the bench runs them; its move count.
uint64_t fresh_search(Engine& engine, int depth) {
  tt_clear();
  tt_generation = 0;
  eval_cache_clear();
  pawn_table_clear();
  engine.limits = SearchLimits{};
  engine.limits.depth = depth;
  search_root(engine);
  return search_nodes(engine);
}

TEST_F(Threads, OneThreadAfterHelpersSearchesAsBefore) {
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const uint64_t alone = fresh_search(*engine, 7);
  threads_set_count(4);
  threads_wait_ready();
  fresh_search(*engine, 7);
  threads_set_count(1);
  EXPECT_EQ(fresh_search(*engine, 7), alone);
  EXPECT_EQ(search_nodes(*engine), engine->stats.node_count);
  EXPECT_EQ(threads_deeper_result(0), nullptr);
}

// A table word read while another thread writes it is one written value
// whole; two threads storing one position with different results while a
// third probes it give one of the two results, never a mix. Zero torn reads
// are accepted. (TableTear.Velmor32 runs the same stresses on the code of
// the i386 program, where a word read in two halves tears.)
TEST(TableTear, Velmor64) {
  const TearCounts w = tt_word_tear_stress(20000000);
  EXPECT_EQ(w.torn, 0u) << w.torn << " torn of " << w.probes << " reads";
  const TearCounts c = tt_tear_stress(200000);
  EXPECT_GT(c.hits, 0u);
  EXPECT_EQ(c.torn, 0u) << c.torn << " torn of " << c.hits << " hits";
}

}  // namespace
