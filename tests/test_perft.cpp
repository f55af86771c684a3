// Perft counts against reference data: the public suite file (shallow depths
// in the quick run, every depth under DeepPerft) and the per-kind columns of
// well-known positions.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/position.h"
#include "process.h"
#include "tools/perft.h"
#include "tools/suite.h"

namespace {

struct SuiteCase {
  std::string fen;
  std::vector<int64_t> counts;  // counts[d - 1] is the perft number of depth d
};

// The lines of a suite file of tests/data.
std::vector<SuiteCase> suite_cases(const char* name) {
  std::vector<SuiteCase> cases;
  FILE* file = fopen((std::string(VELMOR_SOURCE_DIR "/tests/data/") + name).c_str(), "r");
  EXPECT_NE(file, nullptr);
  if (!file) return cases;
  char fen[SUITE_FEN_SIZE];
  int count = 0;
  int64_t expected[SUITE_MAX_FIELDS];
  int result;
  while ((result = read_suite_line(file, fen, &count, expected)) != SUITE_END) {
    EXPECT_EQ(result, SUITE_LINE) << "line " << cases.size() + 1;
    cases.push_back({fen, std::vector<int64_t>(expected, expected + count)});
  }
  fclose(file);
  return cases;
}

Position& position() {
  static Position p;
  return p;
}

// Walks `fen` to `depth` with the timed perft (root lines to a scratch file).
void walk(const std::string& fen, int depth) {
  int stop = 0;
  ASSERT_EQ(read_fen(position(), fen.c_str(), &stop), 1) << fen;
  clear_perft_counters();
  FILE* sink = tmpfile();
  ASSERT_NE(sink, nullptr);
  perft_timed(depth, 0, position(), sink);
  fclose(sink);
}

// Runs every public line to `limit(counts)` plies and compares each depth.
template <typename Limit>
void check_suite_file(const char* name, Limit limit) {
  const std::vector<SuiteCase> cases = suite_cases(name);
  ASSERT_FALSE(cases.empty());
  for (const SuiteCase& c : cases) {
    const int depth = limit(c.counts);
    walk(c.fen, depth);
    for (int d = 1; d <= depth; d++)
      EXPECT_EQ(perft_plies[d - 1].all, c.counts[d - 1]) << c.fen << " depth " << d;
  }
}

TEST(Perft, PublicFileShallow) {
  check_suite_file("perft_public.epd", [](const std::vector<int64_t>& counts) {
    int depth = 0;
    while (depth < (int)counts.size() && counts[depth] < 2000000) depth++;
    return depth;
  });
}

TEST(DeepPerft, PublicFileEveryDepth) {
  check_suite_file("perft_public.epd",
                   [](const std::vector<int64_t>& counts) { return (int)counts.size(); });
}

// Set-up positions whose en-passant square no legal double push could
// leave: the capture would expose the king through the passed pawn's square
// (on a diagonal, from a checking knight's side, in double check) or blocks a
// check (diagonal, rank). The counts are a peer engine's: "go perft" of
// Stockfish 15.1 (bench/peer_perft.py), which for the last line (in check by
// a knight) counts the illegal capture b5c6 at depth 1 and fails deeper, so
// that line holds the sums of its counts below each legal reply.
TEST(Perft, SetUpEnPassantSquares) {
  check_suite_file("perft_ep_setup.epd",
                   [](const std::vector<int64_t>& counts) { return (int)counts.size(); });
}

// The same file through the perftsuite mode of both programs.
TEST(Perft, SetUpEnPassantSquaresBothPrograms) {
  const std::string input = VELMOR_SOURCE_DIR "/tests/data/perft_ep_setup.epd";
  const size_t lines = suite_cases("perft_ep_setup.epd").size();
  for (const char* program : {VELMOR64_PATH, VELMOR32_PATH}) {
    if (!*program) continue;
    SCOPED_TRACE(program);
    const ChildProcess child = run_process(program, {"perftsuite", input, "perft_ep_setup.out"}, "",
                                           120000);
    ASSERT_TRUE(child.exited);
    size_t ok = 0;
    for (size_t at = child.output.find(": OK\n"); at != std::string::npos;
         at = child.output.find(": OK\n", at + 1))
      ok++;
    EXPECT_EQ(ok, lines) << child.output;
    EXPECT_EQ(child.output.find("FAILURE"), std::string::npos);
    remove("perft_ep_setup.out");
  }
}

struct KindRow {
  int64_t all, quiet, captures, promotions, castles, en_passant, checks;
};

void expect_rows(const char* fen, int depth, const std::vector<KindRow>& rows) {
  walk(fen, depth);
  for (size_t i = 0; i < rows.size(); i++) {
    const PerftPly& r = perft_plies[i];
    const KindRow& e = rows[i];
    SCOPED_TRACE(std::string(fen) + " row " + std::to_string(i + 1));
    EXPECT_EQ(r.all, e.all);
    EXPECT_EQ(r.quiet, e.quiet);
    EXPECT_EQ(r.captures, e.captures);
    EXPECT_EQ(r.promotions, e.promotions);
    EXPECT_EQ(r.castles, e.castles);
    EXPECT_EQ(r.en_passant, e.en_passant);
    EXPECT_EQ(r.checks, e.checks);
  }
}

// Each move is counted under one kind: castling, promotion (capturing or
// not), capture, en passant, or quiet. Checks are counted only for moves
// that are made, so the last row's checks are 0.
TEST(Perft, KindColumns) {
  expect_rows("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3,
              {{20, 20, 0, 0, 0, 0, 0}, {400, 400, 0, 0, 0, 0, 0}, {8902, 8868, 34, 0, 0, 0, 0}});
  expect_rows("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4,
              {{48, 38, 8, 0, 2, 0, 0},
               {2039, 1597, 350, 0, 91, 1, 3},
               {97862, 77598, 17057, 0, 3162, 45, 993},
               {4085603, 4085603 - 747402 - 15172 - 128013 - 1929, 747402, 15172, 128013, 1929,
                0}});
  expect_rows("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5,
              {{14, 13, 1, 0, 0, 0, 2},
               {191, 177, 14, 0, 0, 0, 10},
               {2812, 2603, 207, 0, 0, 2, 267},
               {43238, 39890, 3225, 0, 0, 123, 1680},
               {674624, 674624 - 50886 - 1165, 50886, 0, 0, 1165, 0}});
  // Capture-promotions count as promotions only.
  expect_rows("n1n5/1P6/8/8/8/8/6k1/4K3 w - - 0 1", 1, {{15, 3, 0, 12, 0, 0, 0}});
  expect_rows("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 1, {{7, 6, 0, 0, 0, 1, 0}});
}

// Depth 0 or below walks nothing; a walk leaves the position as it was.
TEST(Perft, WalkLimitsAndPositionRestored) {
  walk("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 0);
  EXPECT_EQ(perft_plies[0].all, 0);
  static Position before;
  before = position();
  clear_perft_counters();
  FILE* sink = tmpfile();
  ASSERT_NE(sink, nullptr);
  perft_timed(-3, 0, position(), sink);
  EXPECT_EQ(perft_plies[0].all, 0);
  perft_timed(3, 0, position(), sink);
  fclose(sink);
  EXPECT_EQ(perft_plies[2].all, 97862);
  EXPECT_EQ(memcmp(&before, &position(), offsetof(Position, undo)), 0);
}

}  // namespace
