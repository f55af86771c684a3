// The searches on an engine of the test's own: reduction tables, draw rules,
// quiescence, mates, the "go" limits, MultiPV, principal variations and the
// deepest plies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support.h"
#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "core/position.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/line_walk.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const MATE_IN_2 = "k7/8/2K5/8/8/8/8/1R6 w - - 0 1";

// A quiet engine on a 16 MB table; the Engine is too large for the stack.
class Search : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine = new Engine();
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
    tt_free();
  }
  void SetUp() override {
    memset((void*)engine, 0, sizeof(Engine));
    engine->limits.stop = 1;
    engine->options.multipv = 1;
    engine->options.slow_mover = DEFAULT_SLOW_MOVER;
    engine->quiet = 1;
    engine->tables = main_eval_tables();
    ASSERT_TRUE(tt_allocate(16));
    eval_cache_clear();
    pawn_table_clear();
  }

  static Position& load(const char* fen) {
    int stop = 0;
    EXPECT_EQ(read_fen(engine->position, fen, &stop), 1) << fen;
    return engine->position;
  }

  static Move text_move(const char* text) { return text_to_legal_move(text, engine->position); }

  static void play(std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      const Move m = text_move(text);
      ASSERT_NE(m, NO_MOVE_PARSED) << text;
      make_move(engine->position, m);
    }
  }

  // A "go" with the given limits (all others zero).
  static void go(int depth, int nodes = 0, int mate = 0) {
    SearchLimits& limits = engine->limits;
    limits = SearchLimits{};
    limits.depth = depth;
    limits.nodes = nodes;
    limits.mate = mate;
    search_root(*engine);
  }

  // Prepares the search state as the root does, for calling a node search
  // directly at ply 1 or deeper.
  static void prepare_nodes() {
    clear_search_state(*engine);
    engine->limits.stop = 0;
    engine->node_limit = UINT64_MAX;
    engine->clock.budget_ms = INT32_MAX;
    engine->root_material[0] = engine->position.material[0];
    engine->root_material[1] = engine->position.material[1];
    for (int ply = 0; ply < MAX_PLY; ++ply)
      init_move_list(engine->plies[ply].moves, engine->move_stack, engine->position);
  }

  static bool is_legal(Position& p, Move m) {
    for (Move legal : legal_moves(p))
      if (legal == m) return true;
    return false;
  }

  // Every move of the line is legal in turn; the position is restored.
  static void expect_legal_line(const Move* line) {
    Position& p = engine->position;
    int played = 0;
    for (; played < MAX_PLY && line[played]; ++played) {
      if (!is_legal(p, line[played])) {
        ADD_FAILURE() << "illegal move " << played << " in the line";
        break;
      }
      make_move(p, line[played]);
    }
    while (played-- > 0) unmake_move(p);
  }

  static Engine* engine;
};
Engine* Search::engine;

TEST(ReductionTables, KnownValues) {
  build_reduction_tables();
  struct Case {
    int d, n, pv, nw;
  };
  const Case cases[] = {
      {4, 2, 0, 0},   {4, 3, 0, 1},   {4, 10, 1, 2},  {4, 63, 1, 3},   {10, 2, 0, 1},
      {10, 4, 1, 2},  {10, 6, 1, 2},  {10, 20, 2, 4}, {10, 63, 3, 6},  {63, 3, 1, 3},
      {63, 6, 2, 4},  {63, 10, 3, 6}, {63, 40, 5, 10}, {63, 63, 5, 11}, {1, 63, 0, 0},
      {63, 1, 0, 0},  {0, 0, 0, 0},   {2, 2, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reduction_pv[c.d][c.n], c.pv) << c.d << " " << c.n;
    EXPECT_EQ(reduction_nw[c.d][c.n], c.nw) << c.d << " " << c.n;
  }
}

TEST_F(Search, FiftyMoveRuleDrawsUnlessTheHundredthPlyMates) {
  struct Case {
    const char* fen;
    bool draw_by_rule;
    int32_t score;  // at ply 1
  };
  const Case cases[] = {
      // Checkmated on the hundredth ply: the mate stands.
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 100 80", true, 1 - MATE_VALUE},
      // In check with a way out, and not in check: drawn.
      {"7k/8/5K2/8/8/8/8/7Q b - - 100 80", true, 0},
      {"6k1/8/6K1/8/8/8/8/6Q1 b - - 100 80", true, 0},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 120 80", true, 0},
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 99 80", false, 1 - MATE_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    load(c.fen);
    EXPECT_EQ(is_draw_by_rule(engine->position), c.draw_by_rule);
    prepare_nodes();
    EXPECT_EQ(search_pv(*engine, -MATE_VALUE, MATE_VALUE, 1, 2), c.score);
    prepare_nodes();
    EXPECT_EQ(search_null_window(*engine, c.score + 1, 1, 2), c.score);
  }
}

TEST_F(Search, ThirdOccurrenceIsADrawSecondIsNot) {
  // Also with a halfmove clock reaching far below the undo stack's bottom.
  for (const char* fen : {START, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 60 40"}) {
    Position& p = load(fen);
    play({"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_FALSE(is_draw_by_rule(p)) << fen;
    play({"g1f3", "g8f6", "f3g1"});
    EXPECT_FALSE(is_draw_by_rule(p)) << fen;
    play({"f6g8"});
    EXPECT_TRUE(is_draw_by_rule(p)) << fen;
  }
}

TEST_F(Search, QuiescenceStandsPatResolvesCapturesAndSeesMate) {
  // A queen up: standing pat beats the window without a move made.
  Position& p = load("4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
  prepare_nodes();
  EXPECT_EQ(quiescence(*engine, -100, 0, 1, NO_STAND_PAT), 0);
  EXPECT_EQ(engine->stats.node_count, 0u);

  // A queen hanging to a pawn is taken.
  load("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  prepare_nodes();
  const int32_t stand = evaluate(p, -MATE_VALUE, MATE_VALUE, engine->stats.eval);
  EXPECT_GT(quiescence(*engine, -MATE_VALUE, MATE_VALUE, 1, NO_STAND_PAT), stand + 700);

  // Checkmated at ply 3.
  load("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  prepare_nodes();
  EXPECT_EQ(quiescence(*engine, -MATE_VALUE, MATE_VALUE, 3, NO_STAND_PAT), 3 - MATE_VALUE);
}

TEST_F(Search, FindsMatesWithTheirDistance) {
  struct Case {
    const char* fen;
    int depth;
    int32_t score;
    const char* best;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, MATE_VALUE - 1, "d1d8"},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3, MATE_VALUE - 1,
       "h5f7"},
      {MATE_IN_2, 5, MATE_VALUE - 3, "c6c7"},
      // Black to move is mated next move whatever it does.
      {"k7/2K5/8/8/8/8/8/1R6 b - - 0 1", 4, -(MATE_VALUE - 2), nullptr},
  };
  for (const Case& c : cases) {
    SetUp();
    load(c.fen);
    go(c.depth);
    EXPECT_EQ(engine->lines[0].line_score, c.score) << c.fen;
    if (c.best) {
      EXPECT_EQ(engine->lines[0].line_pv[0], text_move(c.best)) << c.fen;
    }
    expect_legal_line(engine->lines[0].line_pv);
  }
}

TEST_F(Search, DepthNodesAndMateLimitsEndTheSearch) {
  const uint64_t key = load(START).key;
  go(5);
  EXPECT_EQ(engine->iteration_depth, 5);
  EXPECT_EQ(engine->lines[0].line_depth, 5);
  EXPECT_TRUE(engine->limits.stop);
  EXPECT_EQ(engine->position.key, key);
  EXPECT_EQ(engine->position.undo_count, 0);

  // Deeper than the deepest iteration: depth 62.
  SetUp();
  load("8/8/8/4k3/8/8/8/4K3 w - - 0 1");
  go(100);
  EXPECT_EQ(engine->iteration_depth, MAX_DEPTH);
  EXPECT_EQ(engine->lines[0].line_depth, MAX_DEPTH);

  // The node limit is looked at on entry to every node; a move skipped by
  // the quiescence search may be counted on top.
  for (int nodes : {1, 777, 20000}) {
    SetUp();
    load(START);
    go(0, nodes);
    EXPECT_GE(engine->stats.node_count, (uint32_t)nodes);
    EXPECT_LE(engine->stats.node_count, (uint32_t)nodes + 8);
    EXPECT_EQ(engine->position.key, key);
  }

  // A proven mate in 2 ends a "go mate 2" long before the deepest iteration.
  SetUp();
  load(MATE_IN_2);
  go(0, 0, 2);
  EXPECT_EQ(engine->lines[0].line_score, MATE_VALUE - 3);
  EXPECT_LT(engine->iteration_depth, 10);
}

TEST_F(Search, SearchMovesRestrictTheRoot) {
  load(START);
  const Move a3 = text_move("a2a3");
  const Move h3 = text_move("h2h3");
  engine->limits = SearchLimits{};
  engine->limits.depth = 4;
  engine->limits.searchmoves[0] = a3;
  engine->limits.searchmoves[1] = h3;
  search_root(*engine);
  EXPECT_EQ(engine->plies[0].moves.end - engine->plies[0].moves.begin, 2);
  const Move best = engine->lines[0].line_pv[0];
  EXPECT_TRUE(best == a3 || best == h3);
}

TEST_F(Search, MultiPvKeepsDistinctSortedLegalLines) {
  load(START);
  engine->options.multipv = 10;
  go(4);
  std::vector<Move> firsts;
  for (int i = 0; i < 10; ++i) {
    const PvLine& line = engine->lines[i];
    EXPECT_EQ(line.line_depth, 4) << i;
    if (i > 0) {
      EXPECT_LE(line.line_score, engine->lines[i - 1].line_score) << i;
    }
    for (Move m : firsts) EXPECT_NE(m, line.line_pv[0]) << i;
    firsts.push_back(line.line_pv[0]);
    expect_legal_line(line.line_pv);
  }

  // In check with two replies: two lines, the rest unused.
  SetUp();
  load("k7/8/8/8/8/8/8/K6r w - - 0 1");
  engine->options.multipv = 10;
  go(3);
  EXPECT_EQ(engine->lines[0].line_depth, 3);
  EXPECT_EQ(engine->lines[1].line_depth, 3);
  EXPECT_NE(engine->lines[0].line_pv[0], engine->lines[1].line_pv[0]);
  EXPECT_EQ(engine->lines[2].line_depth, 0);
}

// The kept lines are the best moves: every root move left out of a MultiPV
// search, searched alone to the same depth on an emptied table, scores no
// more than a little above the lowest kept line (scores clamped to +-400 so
// that won positions compare as won). The first position has a back-rank
// mate and many moves far ahead of the rest, generated after bad captures
// that used to stay in lines 2 and 3.
TEST_F(Search, MultiPvLinesAreTheBestMoves) {
  struct Case {
    const char* fen;
    int multipv, depth;
  };
  const Case cases[] = {
      {"r5k1/5ppp/2p5/1p1p4/3Q3b/2N1N3/5PPP/R5K1 w - - 0 1", 3, 6},
      {"rn3rk1/pp1qbppp/3p1n2/4p1B1/4P3/1NN5/PPP2PPP/R2Q1RK1 b - - 5 6", 3, 7},
      {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 5, 6},
  };
  auto clamp = [](int32_t v) { return v > 400 ? 400 : v < -400 ? -400 : v; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUp();
    load(c.fen);
    engine->options.multipv = c.multipv;
    go(c.depth);
    std::vector<Move> kept;
    for (int i = 0; i < c.multipv; ++i) {
      EXPECT_EQ(engine->lines[i].line_depth, c.depth) << i;
      kept.push_back(engine->lines[i].line_pv[0]);
    }
    const int32_t lowest = clamp(engine->lines[c.multipv - 1].line_score);
    engine->options.multipv = 1;
    for (Move m : legal_moves(engine->position)) {
      if (std::find(kept.begin(), kept.end(), m) != kept.end()) continue;
      tt_clear();
      eval_cache_clear();
      pawn_table_clear();
      engine->limits = SearchLimits{};
      engine->limits.depth = c.depth;
      engine->limits.searchmoves[0] = m;
      search_root(*engine);
      char text[8];
      move_to_text(text, m, engine->position, 0);
      EXPECT_LE(clamp(engine->lines[0].line_score), lowest + 60) << text;
    }
  }
}

// seldepth is the deepest ply of the last iteration: at least its depth,
// beyond it where captures go on in the quiescence search, and restarted
// at every iteration (a depth-1 search of a quiet position stays shallow).
TEST_F(Search, SeldepthIsTheIterationsDeepestPly) {
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  go(5);
  EXPECT_GT(engine->seldepth, 5);
  EXPECT_LT(engine->seldepth, MAX_PLY);
  SetUp();
  load("7k/8/8/8/8/8/8/K7 w - - 0 1");
  go(1);
  EXPECT_EQ(engine->seldepth, 1);
}

TEST_F(Search, PrincipalVariationsAreLegalAfterTableHits) {
  // Searched twice on one table, so the second search meets exact entries.
  for (const char* fen : {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
    load(fen);
    for (int pass = 0; pass < 2; ++pass) {
      go(7);
      expect_legal_line(engine->lines[0].line_pv);
    }
  }
}

// A GUI steps forward through a game and back again on one table: the
// searches of the way back are answered by deep entries of the way forward
// at nearly every node of their lines. Every line is legal move by move,
// as long as the walk allows (walking it again adds nothing) and, unless
// the game ends or repeats on it, at least min(depth / 2, 6) moves long.
TEST_F(Search, LinesStayLongWhenTheTableAnswersTheirNodes) {
  const char* const game[] = {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6",
                              "b1c3", "a7a6", "c1e3", "e7e5", "d4b3", "c8e6", "f2f3", "f8e7"};
  std::vector<int> plies;
  for (int k = 8; k <= 16; ++k) plies.push_back(k);
  for (int k = 16; k >= 8; --k) plies.push_back(k);
  engine->options.multipv = 3;
  int short_lines = 0;
  for (int k : plies) {
    SCOPED_TRACE(k);
    load(START);
    for (int i = 0; i < k; ++i) play({game[i]});
    go(8);
    for (int i = 0; i < 3; ++i) {
      const PvLine& line = engine->lines[i];
      expect_legal_line(line.line_pv);
      Move again[MAX_PLY];
      std::memcpy(again, line.line_pv, sizeof again);
      walk_line(engine->position, again, engine->move_stack + MAX_MOVES);
      EXPECT_EQ(std::memcmp(again, line.line_pv, sizeof again), 0) << i;
      int length = 0;
      while (line.line_pv[length]) ++length;
      if (line.line_end == LINE_OPEN && length < 4) ++short_lines;
    }
  }
  EXPECT_EQ(short_lines, 0);
}

TEST_F(Search, SameSearchSameCount) {
  uint32_t counts[2];
  for (uint32_t& count : counts) {
    SetUp();
    load("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/3P1N2/PPP1NPPP/R4RK1 w - - 0 10");
    go(6);
    count = engine->stats.node_count;
  }
  EXPECT_EQ(counts[0], counts[1]);
}

TEST_F(Search, DeepestPlyReturnsTheStaticEvaluation) {
  Position& p = load("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  prepare_nodes();
  const int32_t stand = evaluate(p, -MATE_VALUE, MATE_VALUE, engine->stats.eval);
  EXPECT_EQ(quiescence(*engine, -MATE_VALUE, MATE_VALUE, MAX_PLY - 1, NO_STAND_PAT), stand);
  EXPECT_EQ(search_pv(*engine, -MATE_VALUE, MATE_VALUE, MAX_PLY - 1, 3), stand);
  EXPECT_EQ(engine->stats.node_count, 0u);
}

TEST_F(Search, CrowdedBoardsStayInsideTheRecords) {
  // Long capture chains and the widest move lists. Capture chains among
  // dozens of queens grow without end, so a node limit ends the search.
  for (const char* fen : {"qqqqkqqq/qq6/8/8/8/8/QQ6/QQQQKQQQ w - - 0 1",
                          "k7/pp6/8/QQQQQQ2/qqqqqq2/8/PP6/K7 w - - 0 1",
                          "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"}) {
    SetUp();
    const uint64_t key = load(fen).key;
    go(0, 300000);
    EXPECT_EQ(engine->position.key, key) << fen;
    EXPECT_EQ(engine->position.undo_count, 0) << fen;
    EXPECT_GE(engine->stats.node_count, 300000u) << fen;
  }
}

// A weakened search stops at its level's node cap, but only once its first
// iteration has given it lines to choose from.
TEST_F(Search, WeakenedSearchStopsAtTheNodeCapOfItsLevel) {
  for (int elo : {STRENGTH_ELO_MIN, 1300, 1600}) {
    SCOPED_TRACE(elo);
    load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    engine->options.uci_limit_strength = 1;
    engine->options.uci_elo = elo;
    go(40);
    const uint64_t cap = strength_level(elo).node_cap;
    EXPECT_GT(engine->completed_lines[0].line_depth, 0);
    EXPECT_LT(engine->iteration_depth, 40);
    // The root's own counting adds a move past the check at node entry.
    if (engine->completed_lines[0].line_depth > 1) {
      EXPECT_LE(engine->stats.node_count, cap + 2);
    }
  }
}

}  // namespace
