// Static evaluation, its cache and the pawn hash table. Expected values are
// worked out by hand from the terms; the breakdown is given with each case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"

namespace {

constexpr int32_t FULL = 32767;

std::unique_ptr<Position> load(const std::string& fen) {
  std::unique_ptr<Position> p(new Position());
  int stop = 0;
  EXPECT_EQ(read_fen(*p, fen.c_str(), &stop), 1) << fen;
  return p;
}

int32_t eval_full_window(const Position& p) {
  EvalStats stats{};
  return evaluate(p, -FULL, FULL, stats);
}

// The same game with colours exchanged and the board mirrored top to bottom.
std::string flip_fen(const std::string& fen) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < fen.size()) {
    size_t end = fen.find(' ', start);
    if (end == std::string::npos) end = fen.size();
    fields.push_back(fen.substr(start, end - start));
    start = end + 1;
  }
  auto swap_case = [](std::string s) {
    for (char& c : s) c = std::isupper((unsigned char)c) ? (char)std::tolower(c) : (char)std::toupper(c);
    return s;
  };
  std::vector<std::string> ranks;
  start = 0;
  const std::string& board = fields[0];
  while (start <= board.size()) {
    size_t end = board.find('/', start);
    if (end == std::string::npos) end = board.size();
    ranks.push_back(swap_case(board.substr(start, end - start)));
    start = end + 1;
  }
  std::reverse(ranks.begin(), ranks.end());
  std::string out;
  for (size_t i = 0; i < ranks.size(); ++i) out += (i ? "/" : "") + ranks[i];
  out += fields[1] == "w" ? " b " : " w ";
  out += fields[2] == "-" ? "-" : swap_case(fields[2]);
  std::string ep = fields[3];
  if (ep != "-") ep[1] = (char)('1' + '8' - ep[1]);
  out += " " + ep + " " + fields[4] + " " + fields[5];
  return out;
}

std::vector<std::string> public_fens() {
  std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/tests/data/perft_public.epd");
  std::vector<std::string> fens;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
  return fens;
}

// Calls visit(position) for the position and each child reached by one legal move.
template <typename Visit>
void for_position_and_children(Position& p, Visit visit) {
  visit(p);
  MoveEntry buffer[MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  for (MoveEntry* e = list.begin; e != list.end; ++e) {
    make_move(p, e->move);
    visit(p);
    unmake_move(p);
  }
}

bool same_entry(const PawnEntry& a, const PawnEntry& b) {
  return a.key == b.key && a.open_files == b.open_files && a.half_open[0] == b.half_open[0] &&
         a.half_open[1] == b.half_open[1] && a.passed[0] == b.passed[0] && a.passed[1] == b.passed[1] &&
         a.backward[0] == b.backward[0] && a.backward[1] == b.backward[1];
}

class EvalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eval_cache_clear();
    pawn_table_clear();
  }
};

struct EvalCase {
  const char* fen;
  int32_t expected;  // for the side to move
  const char* terms;
};

const EvalCase HAND_CASES[] = {
    // Lone kings.
    {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 998, "queen: m 950 + 96 - 16 x centre e8 (3)"},
    {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", -998, "same, black to move"},
    {"4k3/8/8/8/3K4/8/8/7r b - - 0 1", 520, "lone white king: m -520 + 16 x centre d4 (6) - 96"},
    {"7k/8/8/8/8/8/8/4KBN1 w - - 0 1", 649, "KBN, light bishop f1: 625 + 24 - 4 x 0 + 16 x light h8 (0)"},
    {"7k/8/8/8/8/8/8/3KBN2 w - - 0 1", 761, "KBN, dark bishop e1: 625 + 24 + 16 x dark h8 (7)"},
    {"kn6/2b5/8/8/8/3K4/8/8 w - - 0 1", -709,
     "black KBN, dark bishop c7: -625 - 24 + 4 x centre d3 (5) - 16 x dark d3 (stored 5)"},
    {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 0, "two knights draw"},
    {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", 0, "bishop draws"},
    {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", 0, "three knights draw"},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, "bare kings"},
    // Full evaluation.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2,
     "start: shelters 33 - 33; back rank: white -2 x 5 (N B K B N), black +2 x 6 (queen too)"},
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 148, "m 100, pst 29 - 11, free passer e4 +30 (backward but passed)"},
    {"4k3/8/4p3/3n4/3P4/8/8/6K1 w - - 0 1", -334,
     "m -310, pst 27 - 36, weak d4 with knight in front -30, weak e6 +15"},
    {"rnb1k1n1/8/8/8/8/8/8/R1B1KB1R w - - 0 1", 370,
     "m 215, pst 49 - 38, pair +10, exchange +100, development -20 +30, mobility +28 -14, "
     "back rank -6, open files +32 -16"},
    {"r2q1rk1/5ppp/8/8/8/8/5PPP/R2Q1RK1 w - - 0 1", 2,
     "mirror image: shelters 49 - 49 cancel; black's back rank counts its queen (+2), white's not"},
    {"6k1/8/8/8/8/1p2P3/1K2N3/4R3 w - - 0 1", 845,
     "m 830, pst 43 - 18, passer e3 +20, passer b3 blocked by king -40, rook behind e3 via knight +10"},
    {"6k1/8/8/8/3rP3/3P4/8/6K1 w - - 0 1", -286,
     "m -320, pst 37 - 25, black rook half-open -8, passers d3 (blocked) +10 e4 +30, "
     "rook directly above backward d3 -10"},
    {"r2q2k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", -1454,
     "m -1470, pst 31 - 48, black rook open -16, white shelter 40 - 10 - 5 + 24"},
    {"3q2k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", -957, "no black rook, no shelter term: m -950, pst 31 - 38"},
};

TEST_F(EvalTest, HandComputedValues) {
  for (const EvalCase& c : HAND_CASES) {
    auto p = load(c.fen);
    EXPECT_EQ(eval_full_window(*p), c.expected) << c.fen << "\n" << c.terms;
  }
}

struct FlipCase {
  const char* fen;
  int32_t difference;  // score of the position minus score of its colour flip
};

// Differences come from the terms that are not colour-symmetric: black's
// back-rank rule also counts the queen, only a rook above a backward pawn
// counts against it, and four stored squares of the dark-corner table.
const FlipCase FLIP_CASES[] = {
    {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0},
    {"7k/8/8/8/8/8/8/4KBN1 w - - 0 1", 0},
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 0},
    {"4k3/8/4p3/3n4/3P4/8/8/6K1 w - - 0 1", 0},
    {"rnb1k1n1/8/8/8/8/8/8/R1B1KB1R w - - 0 1", 0},
    {"6k1/8/8/8/8/1p2P3/1K2N3/4R3 w - - 0 1", 0},
    {"r2q2k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1", 0},
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 4},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
    {"r2q1rk1/5ppp/8/8/8/8/5PPP/R2Q1RK1 w - - 0 1", 4},
    {"6k1/8/8/8/3rP3/3P4/8/6K1 w - - 0 1", -10},
    {"kn6/2b5/8/8/8/3K4/8/8 w - - 0 1", -48},
};

TEST_F(EvalTest, ColourFlipChangesOnlyTheAsymmetricTerms) {
  for (const FlipCase& c : FLIP_CASES) {
    const std::string flipped = flip_fen(c.fen);
    auto p = load(c.fen);
    auto q = load(flipped);
    EXPECT_EQ(eval_full_window(*p) - eval_full_window(*q), c.difference) << c.fen << "\n" << flipped;
  }
}

TEST_F(EvalTest, LazyCutoffAnswersWithMaterialAndStoresNothing) {
  // White four pawns up, pst and pawn terms add more on top.
  auto p = load("4k3/8/8/8/8/8/PPPP4/4K3 w - - 0 1");
  const EvalCacheEntry& slot = eval_cache[p->key & (EVAL_CACHE_SIZE - 1)];
  EvalStats stats{};
  EXPECT_EQ(evaluate(*p, -100, 50, stats), 400);  // 400 - 315 > 50
  EXPECT_EQ(evaluate(*p, 716, FULL, stats), 400);  // 400 + 315 < 716
  EXPECT_EQ(stats.eval_calls, 2u);
  EXPECT_EQ(stats.pawn_eval_calls, 0u);
  EXPECT_EQ(slot.score, EVAL_EMPTY);

  const int32_t full = evaluate(*p, -100, 100, stats);  // 85 is not above 100
  EXPECT_EQ(stats.pawn_eval_calls, 1u);
  EXPECT_EQ(slot.key, p->key);
  EXPECT_EQ(slot.score, full);
  EXPECT_EQ(evaluate(*p, 715, FULL, stats), full);  // 715 is not below 715: cache hit
  EXPECT_EQ(stats.eval_cache_hits, 1u);
  EXPECT_NE(full, 400);

  // From black's side the window is the mirror image.
  auto q = load("4k3/8/8/8/8/8/PPPP4/4K3 b - - 0 1");
  EXPECT_EQ(evaluate(*q, -50, 100, stats), -400);
}

TEST_F(EvalTest, CacheHoldsWhiteViewPerSideToMove) {
  auto w = load("6k1/8/8/8/8/1p2P3/1K2N3/4R3 w - - 0 1");
  auto b = load("6k1/8/8/8/8/1p2P3/1K2N3/4R3 b - - 0 1");
  ASSERT_NE(w->key, b->key);
  EvalStats stats{};
  EXPECT_EQ(evaluate(*w, -FULL, FULL, stats), 845);
  EXPECT_EQ(evaluate(*b, -FULL, FULL, stats), -845);
  EXPECT_EQ(stats.eval_cache_hits, 0u);
  EXPECT_EQ(stats.pawn_eval_calls, 2u);
  EXPECT_EQ(stats.pawn_cache_hits, 1u);  // same pawns, second full evaluation
  EXPECT_EQ(eval_cache[w->key & (EVAL_CACHE_SIZE - 1)].score, 845);
  EXPECT_EQ(eval_cache[b->key & (EVAL_CACHE_SIZE - 1)].score, 845);
  EXPECT_EQ(evaluate(*b, -FULL, FULL, stats), -845);
  EXPECT_EQ(evaluate(*w, -FULL, FULL, stats), 845);
  EXPECT_EQ(stats.eval_cache_hits, 2u);
  EXPECT_EQ(stats.eval_calls, 4u);
  EXPECT_EQ(stats.pawn_eval_calls, 2u);
}

TEST_F(EvalTest, LoneKingScoresAreCachedButNotCountedAsFullEvaluations) {
  auto p = load("7k/8/8/8/8/8/8/3KBN2 w - - 0 1");
  EvalStats stats{};
  EXPECT_EQ(evaluate(*p, -FULL, FULL, stats), 761);
  EXPECT_EQ(evaluate(*p, -FULL, FULL, stats), 761);
  EXPECT_EQ(stats.pawn_eval_calls, 0u);
  EXPECT_EQ(stats.pawn_cache_hits, 0u);
  EXPECT_EQ(stats.eval_cache_hits, 1u);
}

TEST_F(EvalTest, StoredScoresAreHitsAndTheEmptySlotMarkNever) {
  auto p = load("6k1/8/8/8/8/1p2P3/1K2N3/4R3 w - - 0 1");
  EvalStats hit{};
  eval_cache_store(p->key, 123);
  EXPECT_EQ(evaluate(*p, -FULL, FULL, hit), 123);
  EXPECT_EQ(hit.eval_cache_hits, 1u);

  eval_cache_store(p->key, EVAL_EMPTY);
  EvalStats stats{};
  EXPECT_EQ(evaluate(*p, -FULL, FULL, stats), 845);
  EXPECT_EQ(stats.eval_cache_hits, 0u);

  // A cleared slot holds key 0; a key-0 position must not take it as a hit.
  eval_cache_clear();
  Position zero = *p;
  zero.key = 0;
  EXPECT_EQ(evaluate(zero, -FULL, FULL, stats), 845);
  EXPECT_EQ(stats.eval_cache_hits, 0u);
}

TEST_F(EvalTest, PawnlessPositionHitsTheClearedTable) {
  auto p = load("4k3/8/8/8/8/8/8/R3K1n1 w - - 0 1");
  EvalStats stats{};
  evaluate(*p, -FULL, FULL, stats);
  EXPECT_EQ(stats.pawn_eval_calls, 1u);
  EXPECT_EQ(stats.pawn_cache_hits, 1u);
}

// Every cached answer equals a fresh evaluation, and every pawn entry the
// table hands out equals one built from scratch, over the public positions
// and their children.
TEST_F(EvalTest, CachedValuesMatchFreshOnes) {
  std::vector<std::string> fens = public_fens();
  ASSERT_GE(fens.size(), 10u);
  std::vector<int32_t> first;
  EvalStats stats{};
  for (const std::string& fen : fens) {
    auto p = load(fen);
    for_position_and_children(*p, [&](const Position& q) {
      first.push_back(evaluate(q, -FULL, FULL, stats));
      const PawnEntry& cached = pawn_entry_for(q, stats);
      PawnEntry fresh;
      build_pawn_entry(fresh, q.pawn_key, q.pieces[WHITE][PAWN], q.pieces[BLACK][PAWN]);
      EXPECT_TRUE(same_entry(cached, fresh)) << fen;
    });
  }
  EXPECT_GT(stats.pawn_cache_hits, 0u);

  // Again with the caches warm, then with both cleared before every call.
  size_t i = 0;
  EvalStats warm{};
  for (const std::string& fen : fens) {
    auto p = load(fen);
    for_position_and_children(*p, [&](const Position& q) {
      EXPECT_EQ(evaluate(q, -FULL, FULL, warm), first[i++]) << fen;
    });
  }
  EXPECT_GT(warm.eval_cache_hits, warm.eval_calls / 2);
  i = 0;
  for (const std::string& fen : fens) {
    auto p = load(fen);
    for_position_and_children(*p, [&](const Position& q) {
      eval_cache_clear();
      pawn_table_clear();
      EXPECT_EQ(eval_full_window(q), first[i++]) << fen;
    });
    if (HasFailure()) break;
  }
}

// The traced evaluation is the evaluation itself: its total is the score
// the search gets for a full window (from fresh tables, as the cache stores
// it), its rows add up to that total, and it leaves the tables and counters
// untouched. Over the reference positions, their children and the hand cases.
TEST_F(EvalTest, TracedTotalIsTheSearchScoreAndTheSumOfItsRows) {
  std::vector<std::string> fens = public_fens();
  for (const EvalCase& c : HAND_CASES) fens.push_back(c.fen);
  int positions = 0, lone = 0;
  for (const std::string& fen : fens) {
    auto p = load(fen);
    for_position_and_children(*p, [&](const Position& q) {
      eval_cache_clear();
      pawn_table_clear();
      EvalTrace trace;
      const int32_t total = evaluate_traced(q, trace);
      const EvalCacheEntry& slot = eval_cache[q.key & (EVAL_CACHE_SIZE - 1)];
      EXPECT_EQ(slot.score, EVAL_EMPTY) << fen;
      EXPECT_EQ(pawn_table[q.pawn_key & (PAWN_TABLE_SIZE - 1)].key, 0u) << fen;
      int32_t sum = 0;
      for (int term = 0; term < EVAL_TERM_COUNT; ++term) {
        const bool computed = term == TERM_MATERIAL || (term == TERM_LONE_KING) == trace.lone_king;
        if (computed) sum += trace.white[term] - trace.black[term];
        else EXPECT_EQ(trace.white[term] | trace.black[term], 0) << fen << " term " << term;
      }
      EXPECT_EQ(sum, total) << fen;
      EXPECT_EQ(eval_full_window(q), q.side_to_move == WHITE ? total : -total) << fen;
      positions++;
      lone += trace.lone_king;
    });
    if (HasFailure()) break;
  }
  EXPECT_GE(positions, 1000);
  EXPECT_GE(lone, 10);
}

// Each term's parts for one position worked out by hand (white's and
// black's own views): m 215, pst 49 - 38, pair +10, exchange +100,
// development -20 and -30, mobility 28 and 14, back rank -6, open files 32
// and 16.
TEST_F(EvalTest, TracedTermsSplitIntoWhiteAndBlackParts) {
  auto p = load("rnb1k1n1/8/8/8/8/8/8/R1B1KB1R w - - 0 1");
  EvalTrace trace;
  EXPECT_EQ(evaluate_traced(*p, trace), 370);
  EXPECT_FALSE(trace.lone_king);
  const struct {
    EvalTerm term;
    int32_t white, black;
  } expected[] = {
      {TERM_MATERIAL, 1670, 1455}, {TERM_PIECE_SQUARES, 49, 38}, {TERM_BISHOP_PAIR, 10, 0},
      {TERM_EXCHANGE, 100, 0},     {TERM_DEVELOPMENT, -20, -30}, {TERM_BISHOP_MOBILITY, 28, 14},
      {TERM_BACK_RANK_ROOKS, -6, 0}, {TERM_ROOK_FILES, 32, 16},  {TERM_PASSED_PAWNS, 0, 0},
      {TERM_KING_SHELTER, 0, 0},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(trace.white[e.term], e.white) << EVAL_TERM_NAMES[e.term];
    EXPECT_EQ(trace.black[e.term], e.black) << EVAL_TERM_NAMES[e.term];
  }
  // A lone king: material and the formula's correction, in the column of
  // the side with the pieces (dark bishop e1, king h8: 625 + 24 + 112).
  auto q = load("7k/8/8/8/8/8/8/3KBN2 b - - 0 1");
  EXPECT_EQ(evaluate_traced(*q, trace), 761);
  EXPECT_TRUE(trace.lone_king);
  EXPECT_EQ(trace.white[TERM_LONE_KING], 136);
  EXPECT_EQ(trace.black[TERM_LONE_KING], 0);
}

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard b = 0;
  for (const char* n : names) b |= square_bit((n[1] - '1') * 8 + (n[0] - 'a'));
  return b;
}

struct PawnCase {
  Bitboard white, black;
  Bitboard passed_white, passed_black, backward_white, backward_black;
};

TEST(PawnEntry, PassedAndBackwardDefinitions) {
  const PawnCase cases[] = {
      // A black pawn ahead on the next file stops e5; one level with it does not.
      {squares({"e5"}), squares({"d7"}), 0, 0, squares({"e5"}), squares({"d7"})},
      {squares({"e5"}), squares({"d5"}), squares({"e5"}), squares({"d5"}), squares({"e5"}), squares({"d5"})},
      {squares({"d4"}), squares({"e4"}), squares({"d4"}), squares({"e4"}), squares({"d4"}), squares({"e4"})},
      // Own pawns never stop a passer. e4 is covered by d3 below it; d3 is not.
      {squares({"e4", "d3"}), 0, squares({"e4", "d3"}), 0, squares({"d3"}), 0},
      {squares({"e4", "d5"}), 0, squares({"e4", "d5"}), 0, squares({"e4"}), 0},
      // Pawns beside each other cover each other; doubled pawns do not.
      {squares({"c3", "d3", "d4"}), 0, squares({"c3", "d3", "d4"}), 0, 0, 0},
      {squares({"b2", "b3"}), 0, squares({"b2", "b3"}), 0, squares({"b2", "b3"}), 0},
      // Black: f6 is covered by g7 above it, g7 by nothing; e5 stops f6 only.
      {squares({"e5"}), squares({"f6", "g7"}), 0, squares({"g7"}), squares({"e5"}), squares({"g7"})},
      // Nothing wraps between the a- and h-files: a wrapped attack or
      // neighbour would stop these passers or cover these pawns.
      {squares({"h4"}), squares({"a6"}), squares({"h4"}), squares({"a6"}), squares({"h4"}), squares({"a6"})},
      {squares({"a3", "h2"}), 0, squares({"a3", "h2"}), 0, squares({"a3", "h2"}), 0},
      {0, squares({"a6", "h7"}), 0, squares({"a6", "h7"}), 0, squares({"a6", "h7"})},
  };
  for (const PawnCase& c : cases) {
    PawnEntry e;
    build_pawn_entry(e, 42, c.white, c.black);
    EXPECT_EQ(e.key, 42u);
    EXPECT_EQ(e.passed[WHITE], c.passed_white) << std::hex << c.white << " " << c.black;
    EXPECT_EQ(e.passed[BLACK], c.passed_black) << std::hex << c.white << " " << c.black;
    EXPECT_EQ(e.backward[WHITE], c.backward_white) << std::hex << c.white << " " << c.black;
    EXPECT_EQ(e.backward[BLACK], c.backward_black) << std::hex << c.white << " " << c.black;
  }
}

TEST(PawnEntry, FileSets) {
  constexpr Bitboard FILE_A = 0x0101010101010101ull;
  PawnEntry e;
  build_pawn_entry(e, 7, squares({"a2", "c4"}), squares({"c7", "h6"}));
  EXPECT_EQ(e.open_files, ~(FILE_A | FILE_A << 2 | FILE_A << 7));
  EXPECT_EQ(e.half_open[WHITE], FILE_A << 7);  // black pawns only
  EXPECT_EQ(e.half_open[BLACK], FILE_A);       // white pawns only

  pawn_table_clear();
  PawnEntry empty;
  build_pawn_entry(empty, 0, 0, 0);
  EXPECT_TRUE(same_entry(pawn_table[0], empty));
  EXPECT_TRUE(same_entry(pawn_table[PAWN_TABLE_SIZE - 1], empty));
}

TEST(PawnEntry, OccupiedFillStopsAtTheFirstEmptySquare) {
  const Bitboard rook = squares({"e1"});
  EXPECT_EQ(occupied_fill_north(rook, squares({"e1", "e2"})), squares({"e1", "e2"}));
  EXPECT_EQ(occupied_fill_north(rook, squares({"e1", "e3"})), rook);
  EXPECT_EQ(occupied_fill_north(rook, squares({"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"})),
            0x1010101010101010ull);
  EXPECT_EQ(occupied_fill_south(squares({"d8"}), squares({"d8", "d7", "d6", "d4"})),
            squares({"d8", "d7", "d6"}));
}

}  // namespace
