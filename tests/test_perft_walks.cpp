// The fast ways of counting give the plain walk's tables exactly: the
// walk's count of a last ply against the generated list, position by
// position, and the perft walk against a walk that makes every move of
// every ply.
#include <gtest/gtest.h>

#include "support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/fen.h"
#include "core/makemove.h"
#include "core/movegen.h"
#include "core/position.h"
#include "tools/perft.h"
#include "tools/perft_walk.h"

namespace {

// One row of a perft table.
struct Row {
  int64_t all, quiet, captures, promotions, castles, en_passant, checks;
  bool operator==(const Row& o) const {
    return all == o.all && quiet == o.quiet && captures == o.captures &&
           promotions == o.promotions && castles == o.castles && en_passant == o.en_passant &&
           checks == o.checks;
  }
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.all << " " << r.quiet << " " << r.captures << " " << r.promotions << " "
             << r.castles << " " << r.en_passant << " " << r.checks;
}

// The generated list's moves by kind, as the perft tables count them.
MoveCounts listed_counts(Position& p) {
  MoveEntry buffer[MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  MoveCounts c = {};
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    if (is_castling(m))
      c.castles++;
    else if (move_promotion(m))
      c.promotions++;
    else if (move_captured(m))
      c.captures++;
    else if (move_piece(m) == PAWN && move_to(m) == p.ep_square)
      c.en_passant++;
    else
      c.quiet++;
  }
  return c;
}

// The plain walk: every move of every ply is made; checks are counted for
// every ply but the last, as the perft tables do.
void plain_walk(Position& p, int depth, int ply, std::vector<Row>& rows) {
  MoveEntry buffer[MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  const Square ep = p.ep_square;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    Row& r = rows[ply];
    r.all++;
    if (is_castling(m))
      r.castles++;
    else if (move_promotion(m))
      r.promotions++;
    else if (move_captured(m))
      r.captures++;
    else if (move_piece(m) == PAWN && move_to(m) == ep)
      r.en_passant++;
    else
      r.quiet++;
    make_move(p, m);
    if (depth > 1) {
      if (p.in_check) r.checks++;
      plain_walk(p, depth - 1, ply + 1, rows);
    }
    unmake_move(p);
  }
}

std::vector<Row> plain_table(Position& p, int depth) {
  std::vector<Row> rows(depth, Row{});
  plain_walk(p, depth, 0, rows);
  return rows;
}

std::vector<Row> perft_table(Position& p, int depth) {
  clear_perft_counters();
  FILE* sink = tmpfile();
  EXPECT_NE(sink, nullptr);
  if (!sink) return {};
  perft_timed(depth, 0, p, sink);
  fclose(sink);
  std::vector<Row> rows;
  for (int i = 0; i < depth; i++) {
    const PerftPly& r = perft_plies[i];
    rows.push_back({r.all, r.quiet, r.captures, r.promotions, r.castles, r.en_passant, r.checks});
  }
  return rows;
}

uint64_t next(uint64_t& seed) {
  seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  return seed >> 33;
}

// Runs check(position) on each suite position and on every position of
// `games` random games of up to `plies` plies from it.
template <typename Check>
void for_random_positions(int games, int plies, Check check) {
  const std::vector<std::string> fens = suite_fens();
  ASSERT_GE(fens.size(), 40u);
  std::unique_ptr<Position> p(new Position());
  uint64_t seed = 2024;
  for (const std::string& fen : fens) {
    for (int game = 0; game < games; game++) {
      int stop = 0;
      ASSERT_EQ(read_fen(*p, fen.c_str(), &stop), 1) << fen;
      for (int ply = 0; ply < plies; ply++) {
        check(*p, fen, ply);
        if (::testing::Test::HasFatalFailure()) return;
        MoveEntry buffer[MAX_MOVES];
        MoveList list;
        init_move_list(list, buffer, *p);
        generate_all(list);
        const uint32_t n = move_count(list);
        if (n == 0) break;
        make_move(*p, list.begin[next(seed) % n].move);
      }
    }
  }
}

// Every position of the suite and of random games from it, standard and
// Chess960: the counting generator gives the list's numbers, kind by kind.
TEST(CountingGenerator, AgreesWithTheListOnRandomPositions) {
  long positions = 0;
  for_random_positions(12, 160, [&](Position& p, const std::string& fen, int ply) {
    const MoveCounts counted = count_position_moves(p);
    const MoveCounts listed = listed_counts(p);
    const std::string where = fen + " ply " + std::to_string(ply);
    ASSERT_EQ(counted.quiet, listed.quiet) << where;
    ASSERT_EQ(counted.captures, listed.captures) << where;
    ASSERT_EQ(counted.promotions, listed.promotions) << where;
    ASSERT_EQ(counted.castles, listed.castles) << where;
    ASSERT_EQ(counted.en_passant, listed.en_passant) << where;
    positions++;
  });
  EXPECT_GT(positions, 40000);
}

// Positions where the counted kinds are easy to get wrong: pinned pawns
// capturing or taking en passant along the pin line, promotions with and
// without capture, castling through attacked squares, evasions.
TEST(CountingGenerator, AgreesWithTheListOnPinsPromotionsAndCastling) {
  const char* const fens[] = {
      "4k3/8/8/2KPp2r/8/8/8/8 w - e6 0 1",          // en passant would open the rank
      "4k3/6b1/8/4Pp2/8/8/1K6/8 w - f6 0 1",        // pinned pawn takes en passant along the pin
      "4k3/5b2/8/2pP4/8/1K6/8/8 w - c6 0 1",        // ... and the one that would leave it
      "4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1",          // pinned pawn, no push
      "4k3/8/8/8/8/8/4P3/4K2r w - - 0 1",           // in check along the rank
      "q3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",           // capture-promotion
      "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",       // castling both ways
      "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
      "1r2k2r/8/8/8/8/8/8/R3K1r1 w Qk - 0 1",       // castling path attacked
      "4k3/8/8/8/8/6b1/3P4/4K3 w - - 0 1",
      "8/8/8/1k6/3Pp3/8/8/4KQ2 b - d3 0 1",         // en passant by black
      "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",          // en passant exposing the king
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
      "4k3/8/8/8/3b4/2P5/1K6/8 w - - 0 1",          // pinned pawn captures the pinner
      "4k3/8/8/4b3/8/2P5/1K6/8 w - - 0 1",
      "4k3/8/8/8/8/8/8/rRK5 w B - 0 1",             // the lifted rook uncovers c1
      "7k/8/8/8/8/8/8/rR3K2 w B - 0 1",             // ... and with the king further off
  };
  std::unique_ptr<Position> p(new Position());
  for (const char* fen : fens) {
    int stop = 0;
    ASSERT_EQ(read_fen(*p, fen, &stop), 1) << fen;
    // The position itself and every position one move later.
    std::vector<Move> moves;
    {
      MoveEntry buffer[MAX_MOVES];
      MoveList list;
      init_move_list(list, buffer, *p);
      generate_all(list);
      for (const MoveEntry* e = list.begin; e != list.end; ++e) moves.push_back(e->move);
    }
    moves.insert(moves.begin(), NULL_MOVE);
    for (Move m : moves) {
      if (m) make_move(*p, m);
      const MoveCounts counted = count_position_moves(*p);
      const MoveCounts listed = listed_counts(*p);
      EXPECT_EQ(counted.quiet, listed.quiet) << fen << " after " << m;
      EXPECT_EQ(counted.captures, listed.captures) << fen << " after " << m;
      EXPECT_EQ(counted.promotions, listed.promotions) << fen << " after " << m;
      EXPECT_EQ(counted.castles, listed.castles) << fen << " after " << m;
      EXPECT_EQ(counted.en_passant, listed.en_passant) << fen << " after " << m;
      if (m) unmake_move(*p);
    }
  }
}

// The perft walk, which counts its last ply, gives the tables of the walk
// that makes every move: the suite positions and random positions from them.
TEST(PerftWalk, TablesEqualThePlainWalk) {
  int walks = 0;
  for_random_positions(2, 40, [&](Position& p, const std::string& fen, int ply) {
    if (ply % 10 != 0) return;
    const int depth = ply == 0 ? 3 : 2;
    const std::vector<Row> expected = plain_table(p, depth);
    const std::vector<Row> actual = perft_table(p, depth);
    ASSERT_EQ(actual.size(), expected.size());
    for (int d = 0; d < depth; d++)
      ASSERT_EQ(actual[d], expected[d]) << fen << " ply " << ply << " row " << d + 1;
    walks++;
  });
  EXPECT_GT(walks, 300);
}

}  // namespace

namespace {

// The root lines of a walk from ply 0 with the times taken out.
std::string root_lines_of(Position& p, int depth) {
  clear_perft_counters();
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  perft_timed(depth, 0, p, stream);
  fclose(stream);
  std::string lines;
  for (const char* c = text; *c; c++) {
    if (*c == '(') {
      lines += "(ms)";
      while (*c && *c != ')') c++;
    } else {
      lines += *c;
    }
  }
  free(text);
  return lines;
}

// The threaded walk and the table give the plain walk's tables and root
// lines: every suite position at a modest depth and random positions from
// them, standard and Chess960, on several threads with and without a table,
// on one thread with a table, and with a table of 1 MB, where entries
// overlap and evict each other all the time.
TEST(ThreadedPerft, TablesAndRootLinesEqualThePlainWalk) {
  struct Setting {
    int threads, table_mb;
  };
  const Setting settings[] = {{3, 0}, {4, 16}, {1, 16}, {2, 1}};
  int walks = 0;
  for_random_positions(1, 41, [&](Position& p, const std::string& fen, int ply) {
    if (ply % 20 != 0) return;
    // Deep enough for the table to serve at remaining depths 2 and 3.
    const int depth = ply == 0 ? 4 : 3;
    perft_configure(1, 0);
    const std::vector<Row> expected = perft_table(p, depth);
    const std::string expected_lines = root_lines_of(p, depth);
    for (const Setting& s : settings) {
      perft_configure(s.threads, s.table_mb);
      const std::vector<Row> actual = perft_table(p, depth);
      for (int d = 0; d < depth; d++)
        ASSERT_EQ(actual[d], expected[d]) << fen << " ply " << ply << " row " << d + 1
                                          << " threads " << s.threads << " table " << s.table_mb;
      ASSERT_EQ(root_lines_of(p, depth), expected_lines) << fen << " ply " << ply;
    }
    walks++;
  });
  perft_configure(1, 0);
  EXPECT_GE(walks, 120);
}

// Positions the table must keep apart although their position keys are
// equal: the same pieces with another en-passant square (the position key
// has one key for any of them), and Chess960 castling with other rook
// squares (a table kept from one walk to the next must not serve the
// other). Each is walked after the other with one table.
TEST(ThreadedPerft, TableKeepsApartWhatThePositionKeyShares) {
  const char* const groups[][2] = {
      // 1. d4 and 1. e4 with Kd7 and the other push between: the same pieces
      // with the en-passant square on d3 or e3.
      {"4k3/8/8/8/2p2p2/8/3PP3/4K3 w - - 0 1", "4k3/8/8/8/2p2p2/8/3PP3/4K3 w - - 0 1"},
      // White may castle short with the rook on h1 or, in the second, with
      // the one on f1.
      {"4k3/8/8/8/8/8/8/4KR1R w H - 0 1", "4k3/8/8/8/8/8/8/4KR1R w F - 0 1"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w Gg - 0 1"},
  };
  std::unique_ptr<Position> p(new Position());
  for (const auto& group : groups) {
    std::vector<std::vector<Row>> expected;
    for (const char* fen : group) {
      int stop = 0;
      ASSERT_EQ(read_fen(*p, fen, &stop), 1) << fen;
      perft_configure(1, 0);
      expected.push_back(perft_table(*p, 5));
    }
    perft_configure(2, 4);
    for (int i = 0; i < 2; i++) {
      int stop = 0;
      ASSERT_EQ(read_fen(*p, group[i], &stop), 1);
      const std::vector<Row> actual = perft_table(*p, 5);
      for (int d = 0; d < 5; d++) ASSERT_EQ(actual[d], expected[i][d]) << group[i] << " row " << d + 1;
    }
  }
  perft_configure(1, 0);
}

// Thread counts and table sizes out of range are clamped, and the counts
// stay the same.
TEST(ThreadedPerft, OutOfRangeSettingsAreClamped) {
  std::unique_ptr<Position> p(new Position());
  int stop = 0;
  ASSERT_EQ(read_fen(*p, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                     &stop),
            1);
  perft_configure(1, 0);
  const std::vector<Row> expected = perft_table(*p, 3);
  const int settings[][2] = {{0, 0}, {-7, -1}, {1000000, 0}, {PERFT_MAX_THREADS + 1, 2},
                             {2, 1 << 30}, {1, -100}};
  for (const auto& s : settings) {
    perft_configure(s[0], s[1]);
    EXPECT_EQ(perft_table(*p, 3), expected) << s[0] << " " << s[1];
  }
  perft_configure(1, 0);
}

}  // namespace
