// Scripted UCI sessions of both programs: every "go" limit, infinite and
// ponder searches, MultiPV, positions without a move, end of input, Chess960
// castling, and the bench signature shared by both programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/position.h"
#include "process.h"
#include "support.h"

namespace {

// Generous: these bound hangs, they measure no speed.
constexpr int TIMEOUT_MS = 30000;

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const MATE_IN_2 = "k7/8/2K5/8/8/8/8/1R6 w - - 0 1";
const char* const CHECKMATED = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const char* const STALEMATED = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
const char* const CHESS960 = "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1";

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t begin = text.find_first_not_of(" \n", at);
    if (begin == std::string::npos) break;
    const size_t end = text.find_first_of(" \n", begin);
    words.push_back(text.substr(begin, end - begin));
    at = end == std::string::npos ? text.size() : end;
  }
  return words;
}

// The first `count` words, joined by blanks.
std::string first_words(const std::vector<std::string>& words, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < words.size(); ++i) text += (i ? " " : "") + words[i];
  return text;
}

int64_t clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One program in a UCI dialogue; each "go" is checked for a single legal
// answer against the position the session last set.
class Session {
 public:
  explicit Session(const std::string& program) {
    started_ = start_process(child_, program);
    if (started_) {
      write_input(child_, "uci\n");
      started_ = read_until(child_, "uciok\n", TIMEOUT_MS);
    }
  }
  ~Session() {
    if (!child_.exited) {
      write_input(child_, "quit\n");
      wait_exit(child_, TIMEOUT_MS);
    }
  }
  bool started() const { return started_; }
  ChildProcess& child() { return child_; }

  void send(const std::string& line) { write_input(child_, line + "\n"); }

  // "position fen FEN [moves ...]".
  void position(const std::string& fen, const std::string& moves = "") {
    fen_ = fen;
    moves_ = moves;
    send("position fen " + fen + (moves.empty() ? "" : " moves " + moves));
  }

  // Sends a "go" line and returns everything written up to and including
  // its "bestmove" line; elapsed_ms is the time the answer took.
  std::string go(const std::string& line) {
    const size_t from = child_.output.size();
    const int64_t start = clock_ms();
    send(line);
    if (!read_until(child_, "bestmove ", TIMEOUT_MS, from) ||
        !read_until(child_, "\n", TIMEOUT_MS, child_.output.find("bestmove ", from))) {
      ADD_FAILURE() << "no answer to " << line;
      return "";
    }
    elapsed_ms = clock_ms() - start;
    const size_t end = child_.output.find('\n', child_.output.find("bestmove ", from));
    return child_.output.substr(from, end + 1 - from);
  }

  // Output from `from` on that waits for no answer: true when `text`
  // appears within timeout_ms.
  bool wait_for(const std::string& text, int timeout_ms, size_t from) {
    return read_until(child_, text, timeout_ms, from);
  }

  // The answer's move and ponder move are legal in the session's position.
  void expect_legal_answer(const std::string& reply) {
    EXPECT_EQ(count_of(reply, "bestmove "), 1u) << reply;
    const std::vector<std::string> words = words_of(reply.substr(reply.rfind("bestmove ")));
    ASSERT_GE(words.size(), 2u) << reply;
    static Position p;
    int stop = 0;
    ASSERT_EQ(read_fen(p, fen_.c_str(), &stop), 1) << fen_;
    for (const std::string& m : words_of(moves_)) {
      const Move move = text_to_legal_move(m.c_str(), p);
      ASSERT_NE(move, NO_MOVE_PARSED) << m;
      make_move(p, move);
    }
    const Move best = text_to_legal_move(words[1].c_str(), p);
    ASSERT_NE(best, NO_MOVE_PARSED) << reply;
    if (words.size() >= 4) {
      EXPECT_EQ(words[2], "ponder") << reply;
      make_move(p, best);
      EXPECT_NE(text_to_legal_move(words[3].c_str(), p), NO_MOVE_PARSED) << reply;
    }
  }

  // The engine is idle and answering again.
  void expect_ready() {
    const size_t from = child_.output.size();
    send("isready");
    EXPECT_TRUE(read_until(child_, "readyok\n", TIMEOUT_MS, from));
  }

  int64_t elapsed_ms = 0;

 private:
  ChildProcess child_;
  bool started_ = false;
  std::string fen_ = START;
  std::string moves_;
};

// The last score line's depth.
int last_report_depth(const std::string& output) {
  const size_t at = output.rfind("info score ");
  if (at == std::string::npos) return 0;
  const size_t d = output.find(" depth ", at);
  return std::stoi(output.substr(d + 7));
}

// The score lines of one depth.
std::string report_lines(const std::string& output, int depth) {
  std::string lines;
  const std::string tag = " depth " + std::to_string(depth) + " ";
  size_t at = 0;
  while ((at = output.find("info score ", at)) != std::string::npos) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at + 1);
    if (line.find(tag) != std::string::npos) lines += line;
    at = end;
  }
  return lines;
}

class SearchSession : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!*GetParam()) GTEST_SKIP() << "velmor32 is not built";
  }
};

TEST_P(SearchSession, EveryLimitAnswersOnceWithALegalMove) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Hash value 16");
  struct Case {
    const char* fen;
    const char* moves;
    const char* go;
    int depth;  // the deepest report expected, 0 when not fixed
  };
  const Case cases[] = {
      {START, "", "go depth 6", 6},
      {START, "e2e4 c7c5", "go depth 1", 1},
      {START, "", "go nodes 30000", 0},
      {START, "", "go nodes 1", 0},
      {START, "", "go movetime 200", 0},
      {START, "d2d4 g8f6", "go wtime 3000 btime 3000 winc 100 binc 100", 0},
      {START, "d2d4", "go wtime 3000 btime 3000 winc 100 binc 100 movestogo 20", 0},
      {START, "", "go wtime 50", 0},
      {START, "", "go", 0},
      {MATE_IN_2, "", "go mate 2", 0},
      {START, "", "go depth 5 nodes 100000000 movetime 100000", 5},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "", "go depth 9", 9},
      // Beyond the deepest iteration: answered once depth 62 is done.
      {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", "", "go depth 100", 62},
  };
  for (const Case& c : cases) {
    s.position(c.fen, c.moves);
    const std::string reply = s.go(c.go);
    SCOPED_TRACE(c.go);
    s.expect_legal_answer(reply);
    if (c.depth) {
      EXPECT_EQ(last_report_depth(reply), c.depth);
      EXPECT_EQ(reply.find(" depth " + std::to_string(c.depth + 1) + " "), std::string::npos);
    }
    s.expect_ready();
  }
}

TEST_P(SearchSession, ClocksAreKept) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(START);
  // A tiny clock: answered before it runs out.
  s.expect_legal_answer(s.go("go wtime 50 btime 50"));
  EXPECT_LT(s.elapsed_ms, 50);
  // A fixed move time: used, and not overrun.
  s.expect_legal_answer(s.go("go movetime 300"));
  EXPECT_GE(s.elapsed_ms, 150);
  EXPECT_LT(s.elapsed_ms, 600);
  // A depth limit alone is not cut short by the clock.
  const std::string reply = s.go("go depth 8");
  EXPECT_EQ(last_report_depth(reply), 8);
}

TEST_P(SearchSession, MateLimitEndsAtTheProvenMate) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(MATE_IN_2);
  const std::string reply = s.go("go mate 2");
  s.expect_legal_answer(reply);
  EXPECT_NE(reply.find("info score mate 2 "), std::string::npos) << reply;
  EXPECT_LT(last_report_depth(reply), 10);
}

TEST_P(SearchSession, SearchMovesRestrictTheAnswer) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(START);
  std::string reply = s.go("go searchmoves a2a3 h2h3 depth 5");
  s.expect_legal_answer(reply);
  EXPECT_TRUE(reply.find("bestmove a2a3") != std::string::npos ||
              reply.find("bestmove h2h3") != std::string::npos)
      << reply;
  EXPECT_EQ(count_of(reply, "info currmovenumber 3 "), 0u);
  // Nothing legal named: every move is searched.
  reply = s.go("go searchmoves e2e5 depth 2");
  s.expect_legal_answer(reply);
  EXPECT_NE(reply.find("info currmovenumber 20 "), std::string::npos);
}

TEST_P(SearchSession, InfiniteAndPonderWaitForTheGui) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(START, "e2e4");
  struct Case {
    const char* go;
    const char* release;
  };
  const Case cases[] = {
      {"go infinite", "stop"},
      {"go ponder wtime 2000 btime 2000 winc 20 binc 20", "ponderhit"},
      {"go ponder wtime 2000 btime 2000", "stop"},
      // Searches that finish their depth early still wait.
      {"go infinite depth 2", "stop"},
      {"go ponder depth 2 wtime 2000 btime 2000", "ponderhit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    const size_t from = s.child().output.size();
    s.send(c.go);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.send("isready");
    EXPECT_TRUE(s.wait_for("readyok\n", TIMEOUT_MS, from));
    EXPECT_EQ(s.child().output.find("bestmove", from), std::string::npos);
    const std::string reply = s.go(c.release);
    s.expect_legal_answer(s.child().output.substr(from));
    EXPECT_EQ(count_of(s.child().output.substr(from), "bestmove "), 1u);
    EXPECT_LT(s.elapsed_ms, 5000);
    s.expect_ready();
  }
}

TEST_P(SearchSession, MultiPvServesEveryAcceptedValue) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name MultiPV value 10");
  s.position(START);
  std::string reply = s.go("go depth 4");
  s.expect_legal_answer(reply);
  const std::string last = report_lines(reply, 4);
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(count_of(last, " multipv " + std::to_string(i) + " pv "), 1u) << i;
  // Two legal replies: two lines.
  s.position("k7/8/8/8/8/8/8/K6r w - - 0 1");
  reply = s.go("go depth 3");
  s.expect_legal_answer(reply);
  EXPECT_NE(reply.find(" multipv 2 pv "), std::string::npos);
  EXPECT_EQ(reply.find(" multipv 3 "), std::string::npos);
}

TEST_P(SearchSession, PositionsWithoutAMoveAnswerNullMove) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(CHECKMATED);
  std::string reply = s.go("go depth 5");
  EXPECT_NE(reply.find("score mate 0"), std::string::npos) << reply;
  EXPECT_NE(reply.find("bestmove 0000\n"), std::string::npos) << reply;
  // Stalemated, also where the FEN's en-passant capture would expose the king.
  for (const char* fen : {STALEMATED, "8/4b3/1k6/1Pp5/8/K1n5/8/1r6 w - c6 0 1"}) {
    s.position(fen);
    reply = s.go("go wtime 1000 btime 1000");
    EXPECT_NE(reply.find("info depth 0 score cp 0\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find("bestmove 0000\n"), std::string::npos) << reply;
  }
  // An infinite search answers only when told to stop.
  const size_t from = s.child().output.size();
  s.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(s.child().output.find("bestmove", from), std::string::npos);
  reply = s.go("stop");
  EXPECT_NE(reply.find("bestmove 0000\n"), std::string::npos) << reply;
  s.expect_ready();
}

// The score and its "wdl W D L" of every score line of a reply ("info
// score" and the "info depth 0 score" of a position without a move); lines
// without wdl are returned with win -1.
struct ScoredLine {
  std::string kind;  // "cp" or "mate"
  int score, win, draw, loss;
};

std::vector<ScoredLine> scored_lines(const std::string& reply) {
  std::vector<ScoredLine> lines;
  size_t at = 0;
  while ((at = reply.find(" score ", at)) != std::string::npos) {
    const size_t end = reply.find('\n', at);
    const std::vector<std::string> w = words_of(reply.substr(at, end - at));
    ScoredLine line{w[1], std::stoi(w[2]), -1, -1, -1};
    if (w.size() >= 7 && w[3] == "wdl") {
      line.win = std::stoi(w[4]);
      line.draw = std::stoi(w[5]);
      line.loss = std::stoi(w[6]);
    }
    lines.push_back(line);
    at = end;
  }
  return lines;
}

// With UCI_ShowWDL every score line carries wdl right after the score, the
// three sum to 1000, mates are certain, and within one search (one
// material) the win chance rises and the loss chance falls with the score.
// Without it no line does.
TEST_P(SearchSession, ShowWdlPutsChancesOnEveryScoreLine) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(START);
  for (const ScoredLine& line : scored_lines(s.go("go depth 4"))) EXPECT_EQ(line.win, -1);
  s.send("setoption name UCI_ShowWDL value true");
  s.send("setoption name MultiPV value 4");
  const struct {
    const char* fen;
    const char* go;
  } cases[] = {
      {START, "go depth 7"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "go depth 6"},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "go depth 9"},
      {"4k3/8/8/8/8/8/3Q4/4K3 w - - 0 1", "go depth 12"},
      {MATE_IN_2, "go depth 6"},
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "go depth 8"},
      {CHECKMATED, "go depth 3"},
      {STALEMATED, "go depth 3"},
  };
  int lines = 0, mates = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    s.position(c.fen);
    std::vector<ScoredLine> scored = scored_lines(s.go(c.go));
    ASSERT_FALSE(scored.empty());
    for (const ScoredLine& line : scored) {
      ASSERT_GE(line.win, 0);
      EXPECT_GE(line.draw, 0);
      EXPECT_GE(line.loss, 0);
      EXPECT_EQ(line.win + line.draw + line.loss, 1000);
      if (line.kind == "mate") {
        mates++;
        EXPECT_EQ(line.score > 0 ? line.win : line.loss, 1000);
      }
      lines++;
    }
    for (const ScoredLine& a : scored)
      for (const ScoredLine& b : scored)
        if (a.kind == "cp" && b.kind == "cp" && a.score < b.score) {
          EXPECT_LE(a.win, b.win) << a.score << " " << b.score;
          EXPECT_GE(a.loss, b.loss) << a.score << " " << b.score;
        }
  }
  EXPECT_GT(lines, 50);
  EXPECT_GE(mates, 3);
}

// The progress line is written once for each count it reports: nodes that
// share one move count (a node handing over to the quiescence search, the
// reply to a null move) do not write it again.
TEST_P(SearchSession, ProgressLinesAreNeverRepeated) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(START);
  const std::string reply = s.go("go nodes 5000000");
  std::vector<std::string> progress;
  for (size_t at = reply.find("info depth "); at != std::string::npos;
       at = reply.find("info depth ", at + 1))
    progress.push_back(reply.substr(at, reply.find('\n', at) - at));
  EXPECT_GE(progress.size(), 5u);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_NE(progress[i], progress[i - 1]) << i;
}

// Draws the rules decide are certain: a stalemate, bare kings or a lone
// minor piece.
TEST_P(SearchSession, RuledDrawsAreCertain) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name UCI_ShowWDL value true");
  for (const char* fen : {STALEMATED, "8/8/3k4/8/8/3K4/8/8 w - - 0 1",
                          "8/8/3k4/8/8/3K4/4N3/8 b - - 0 1", "8/8/2bk4/8/8/3K4/8/8 w - - 0 1"}) {
    SCOPED_TRACE(fen);
    s.position(fen);
    const std::vector<ScoredLine> scored = scored_lines(s.go("go depth 8"));
    ASSERT_FALSE(scored.empty());
    for (const ScoredLine& line : scored) {
      EXPECT_EQ(line.score, 0);
      EXPECT_EQ(line.draw, 1000);
    }
  }
}

TEST_P(SearchSession, EndOfInputAnswersThenExits) {
  // A limited search finishes its depth; an infinite one answers at once.
  for (const char* go : {"go depth 7", "go infinite"}) {
    SCOPED_TRACE(go);
    ChildProcess child;
    ASSERT_TRUE(start_process(child, GetParam()));
    write_input(child, std::string("uci\nposition startpos moves g1f3\n") + go + "\n");
    ASSERT_TRUE(read_until(child, "info currmovenumber", TIMEOUT_MS));
    close_input(child);
    ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(count_of(child.output, "bestmove "), 1u);
    if (std::string(go) == "go depth 7") {
      EXPECT_EQ(last_report_depth(child.output), 7);
    }
  }
}

TEST_P(SearchSession, Chess960CastlingOnBothWings) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name FEN_Export value Shredder");
  // Castling written king takes rook, on either wing.
  s.position(CHESS960);
  std::string reply = s.go("go depth 3 searchmoves b1a1");
  s.expect_legal_answer(reply);
  EXPECT_NE(reply.find("bestmove b1a1"), std::string::npos) << reply;
  reply = s.go("go depth 3 searchmoves b1g1");
  s.expect_legal_answer(reply);
  EXPECT_NE(reply.find("bestmove b1g1"), std::string::npos) << reply;
  // A game line with both castlings played, then searched.
  s.position(CHESS960, "b1g1 b8a8 d2d4 d7d5");
  s.expect_legal_answer(s.go("go depth 5"));
  s.position(CHESS960, "d2d4 b8a8 b1a1");
  s.expect_legal_answer(s.go("go depth 5"));
}

TEST_P(SearchSession, DebugAddsTheStatisticsReport) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  const char* const labels[] = {
      "info string Transposition Table: [Hits ", "info string Evaluation:          [Calls ",
      "info string Pawn evaluation:     [Calls ", "info string Null move:           [Tries ",
      "info string Reductions:          [LMR ",   "info string Quiescence Nodes: ",
      "info string Cutoff rate:          [",
  };
  s.send("debug on");
  s.position(START, "e2e4");
  s.expect_legal_answer(s.go("go depth 6"));
  const size_t from = s.child().output.rfind("bestmove ");
  ASSERT_TRUE(s.wait_for("info string Cutoff rate:", TIMEOUT_MS, from));
  ASSERT_TRUE(s.wait_for("]\n", TIMEOUT_MS, s.child().output.find("Cutoff rate:", from)));
  size_t at = s.child().output.find('\n', from) + 1;
  for (const char* label : labels) {
    EXPECT_EQ(s.child().output.compare(at, strlen(label), label), 0) << label;
    at = s.child().output.find('\n', at) + 1;
  }
  EXPECT_NE(s.child().output.find("| Mate 0 (0%)]", from), std::string::npos);
  // Switched off: nothing after the answer.
  s.send("debug off");
  const std::string reply = s.go("go depth 3");
  s.expect_ready();
  EXPECT_EQ(s.child().output.find("info string", s.child().output.size() - reply.size()),
            std::string::npos);
}

// Positions from the engine's own games where a shallow search once scored
// "mate 0" with an empty line although the side to move had moves: the
// quiescence search skipped every evasion of a check as a losing exchange.
const char* const FALSE_MATE_POSITIONS[] = {
    "8/4N1r1/3p4/5r2/PP2bnpP/2Pk1pR1/1R3P2/1NKB4 b - - 6 48",
    "k7/8/2K5/8/8/8/8/1R6 w - - 0 1",
    "1nb2Q2/r1qk4/1pppp3/pP6/5B2/8/P1P1P1BP/RN2K1NR w KQ - 4 18",
    "1r4k1/p4ppp/3p4/1q2P3/8/7P/2bN1PP1/4KR2 b - - 0 23",
    "2K1r3/5k2/3q1p2/3p4/2p3p1/8/8/8 w - - 6 44",
    "2Q3k1/6B1/p5Q1/1p4p1/8/P7/1P3r1P/4R2K b - - 0 43",
    "2Q5/8/pp6/k4pB1/P1pP4/2P5/1P2R1PP/5RK1 w - - 0 44",
    "2R5/4k3/2R1P2N/3p3P/P2P2r1/1P1K4/8/8 w - - 0 50",
    "2kR4/2P2p2/p3p1p1/2R3Pr/5P1p/5N1P/PP6/7K b - - 1 37",
    "2q5/p1p1Npk1/1r2p3/2N3pP/Q3P3/8/P2P1P1P/4K3 b - - 0 34",
    "3k4/8/8/1Pp5/8/2q5/5r2/K7 w - - 4 64",
    "3r1b2/4kpp1/4p3/2P5/p5p1/1qP5/2K3Pr/4RB2 w - - 1 30",
    "3rR1r1/pb1n3p/1p3n2/2p2k2/8/1P3q2/P1P3RP/7K b - - 1 30",
    "3rk1r1/pp1bn1P1/4p2Q/1q3p2/2pP4/N1P1P3/PP1B2PP/1R3RK1 w - - 1 25",
    "4Q3/4Q1kp/qp4p1/p4p2/P1P2N2/1P6/5PPP/R5K1 b - - 1 32",
    "4k3/pQ3p2/2p5/q2p2Bn/3N4/P1N5/7P/6KR w - - 1 35",
    "4r3/1K3k2/3q4/3p1p2/6p1/2p5/8/8 b - - 1 46",
    "5k2/2P5/p5Qp/1p4p1/3B4/P7/1P3r1P/4R2K w - - 5 40",
    "6k1/8/8/pp2p3/n2p3p/4q3/6b1/3K4 w - - 4 73",
    "6qk/p2p3p/1p2bp1r/3n4/PPr5/R1P2PB1/5PK1/4Q1R1 b - - 1 41",
    "7k/8/4N2P/4KQ1P/8/8/8/8 b - - 0 59",
    "8/1Q2p1k1/p3pnp1/3p4/2r5/P1P5/1P5R/2KR4 w - - 0 34",
    "8/3Q1pb1/b1p5/1p2N3/3Pkp1P/1P2B3/2P2PP1/4K1R1 w - - 1 34",
    "8/5p1p/8/1p2k1PP/3p1qK1/3b4/8/8 w - - 4 50",
    "8/8/1k6/1P6/1K6/P7/8/3q4 b - - 6 75",
    "8/8/4P3/2k5/5Pbp/6b1/3r4/7K b - - 0 49",
    "8/8/7k/4q1p1/6K1/8/8/2q5 b - - 1 61",
    "R3Q3/8/3k3p/2bNp1p1/4P3/1K1N3P/7P/8 w - - 3 49",
    "r1b2Q2/p2p3k/2n1p2p/1B2P1N1/6P1/BPp5/P4KP1/R6R b - - 2 26",
    "r1k5/p1p3R1/p7/B3N2p/3Pp3/7P/1R2Kn2/8 w - - 3 34",
};

TEST_P(SearchSession, NoMateScoreWhileTheSideToMoveHasAMove) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Hash value 16");
  for (const char* fen : FALSE_MATE_POSITIONS) {
    SCOPED_TRACE(fen);
    s.position(fen);
    const std::string reply = s.go("go depth 4");
    s.expect_legal_answer(reply);
    EXPECT_EQ(reply.find("score mate 0"), std::string::npos) << reply;
    // Every reported line has at least one move.
    for (size_t at = reply.find("info score "); at != std::string::npos;
         at = reply.find("info score ", at + 1)) {
      const std::string line = reply.substr(at, reply.find('\n', at) - at);
      const size_t pv = line.find(" pv ");
      ASSERT_NE(pv, std::string::npos) << line;
      EXPECT_FALSE(words_of(line.substr(pv + 4)).empty()) << line;
    }
  }
}

TEST_P(SearchSession, MateOnTheHundredthPlyWins) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  // The move that completes fifty moves mates; the fifty-move rule draws
  // only a side that is not checkmated.
  const struct {
    const char* fen;
    const char* mate;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80", "d1d8"},
      {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 99 80", "d8d1"},
  };
  for (const auto& c : cases) {
    s.position(c.fen);
    const std::string reply = s.go("go depth 5");
    s.expect_legal_answer(reply);
    EXPECT_NE(reply.find(std::string("bestmove ") + c.mate), std::string::npos) << reply;
    EXPECT_NE(reply.find("info score mate 1 depth 5 "), std::string::npos) << reply;
  }
}

TEST_P(SearchSession, NodeLimitOfAPonderOrInfiniteSearchWaitsForTheGui) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.position(START, "e2e4");
  for (const char* go :
       {"go ponder nodes 5000 wtime 10000 btime 10000", "go infinite nodes 5000"}) {
    SCOPED_TRACE(go);
    const size_t from = s.child().output.size();
    s.send(go);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.send("isready");
    EXPECT_TRUE(s.wait_for("readyok\n", TIMEOUT_MS, from));
    EXPECT_EQ(s.child().output.find("bestmove", from), std::string::npos);
    // Released, the search has nothing left to do: the answer comes at once.
    const bool ponder = std::string(go).find("ponder") != std::string::npos;
    s.go(ponder ? "ponderhit" : "stop");
    s.expect_legal_answer(s.child().output.substr(from));
    EXPECT_EQ(count_of(s.child().output.substr(from), "bestmove "), 1u);
    s.expect_ready();
  }
  // Without ponder or infinite the limit answers by itself.
  s.expect_legal_answer(s.go("go nodes 5000"));
}

TEST_P(SearchSession, MultiPvChangedDuringASearchNeverMixesTheReports) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Hash value 16");
  s.send("setoption name MultiPV value 3");
  s.position(START);
  const size_t from = s.child().output.size();
  s.send("go infinite");
  ASSERT_TRUE(s.wait_for("info score ", TIMEOUT_MS, from));
  s.send("setoption name MultiPV value 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  s.expect_legal_answer(s.go("stop"));
  const std::string reply = s.child().output.substr(from);
  // Per depth: three lines numbered 1 to 3, or one untagged line.
  for (int depth = 1; depth <= 62; ++depth) {
    const std::string lines = report_lines(reply, depth);
    if (lines.empty()) break;
    const size_t count = count_of(lines, "info score ");
    if (count_of(lines, " multipv ") == 0) {
      EXPECT_EQ(count, 1u) << lines;
    } else {
      EXPECT_EQ(count, 3u) << lines;
      for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(count_of(lines, " multipv " + std::to_string(i) + " "), 1u) << lines;
    }
  }
  EXPECT_EQ(count_of(report_lines(reply, 1), " multipv "), 3u) << reply;
}

// With helper threads every report gives its lines together, numbered 1
// to N, all of one depth and one seldepth, whichever thread completed the
// iteration.
TEST_P(SearchSession, ThreadedMultiPvReportsComeFromOneIteration) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Threads value 4");
  s.send("setoption name MultiPV value 3");
  s.position("rn3rk1/pp1qbppp/3p1n2/4p1B1/4P3/1NN5/PPP2PPP/R2Q1RK1 b - - 5 6");
  const std::string reply = s.go("go movetime 700");
  s.expect_legal_answer(reply);
  std::vector<std::string> lines;
  for (size_t at = reply.find("info score "); at != std::string::npos;
       at = reply.find("info score ", at + 1))
    lines.push_back(reply.substr(at, reply.find('\n', at) - at));
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.size() % 3, 0u) << reply;
  for (size_t i = 0; i < lines.size(); i += 3) {
    const std::string depth = words_of(lines[i])[5];
    const std::string seldepth = words_of(lines[i])[7];
    for (size_t j = 0; j < 3; ++j) {
      const std::vector<std::string> w = words_of(lines[i + j]);
      EXPECT_EQ(w[4], "depth") << lines[i + j];
      EXPECT_EQ(w[5], depth) << lines[i + j];
      // The deepest ply of that same iteration, quiescence included.
      EXPECT_EQ(w[6], "seldepth") << lines[i + j];
      EXPECT_EQ(w[7], seldepth) << lines[i + j];
      EXPECT_GE(std::stoi(seldepth), std::stoi(depth)) << lines[i + j];
      EXPECT_NE(lines[i + j].find(" multipv " + std::to_string(j + 1) + " pv "), std::string::npos)
          << lines[i + j];
    }
  }
}

// Sixteen threads on a 1 MB table fill it within the search; the fill
// level reads 1000 then and never more, though threads may claim one empty
// entry at once. The search runs until a line shows the table nine tenths
// full, however slowly the build runs (sanitizers, two cores).
TEST_P(SearchSession, HashfullStaysWithinTheTableUnderThreads) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Threads value 16");
  s.send("setoption name Hash value 1");
  // Every helper set up before the search (they are set up one by one).
  s.expect_ready();
  s.position(START);
  auto highest_from = [&s](size_t from) {
    int highest = -1;
    const std::string& out = s.child().output;
    for (size_t at = out.find(" hashfull ", from); at != std::string::npos;
         at = out.find(" hashfull ", at + 1)) {
      const int value = std::stoi(out.substr(at + 10, 5));
      EXPECT_LE(value, 1000) << out.substr(at, 20);
      if (value > highest) highest = value;
    }
    return highest;
  };
  const size_t from = s.child().output.size();
  s.send("go infinite");
  const int64_t start = clock_ms();
  int highest = -1;
  while ((highest = highest_from(from)) < 900 && clock_ms() - start < TIMEOUT_MS)
    s.wait_for(" hashfull ", 100, s.child().output.size());
  s.expect_legal_answer(s.go("stop"));
  highest = highest_from(from);
  EXPECT_GE(highest, 900) << s.child().output.substr(from);
}

TEST_P(SearchSession, MoveNowOnAFreshEngine) {
  // Two milliseconds' worth of clock: the budget is 0, the answer must come
  // well before the clock runs out, also as the very first search.
  for (const char* clock : {"go wtime 25 btime 25", "go btime 25 wtime 25 winc 0"}) {
    Session s(GetParam());
    ASSERT_TRUE(s.started());
    s.position(START);
    s.expect_ready();
    s.expect_legal_answer(s.go(clock));
    EXPECT_LT(s.elapsed_ms, 25) << clock;
  }
}

TEST_P(SearchSession, ThreadedSearchesAnswerOnceWithALegalMove) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Hash value 16");
  s.send("setoption name Threads value 4");
  const char* const goes[] = {
      "go depth 8",
      "go nodes 50000",
      "go movetime 150",
      "go wtime 2000 btime 2000 winc 50 binc 50",
      "go wtime 25 btime 25",
      "go depth 6 searchmoves a2a3 h2h3",
  };
  for (const char* go : goes) {
    SCOPED_TRACE(go);
    s.position(START, "e2e4 e7e5");
    const std::string reply = s.go(go);
    s.expect_legal_answer(reply);
    s.expect_ready();
  }
  s.position(MATE_IN_2);
  EXPECT_NE(s.go("go mate 2").find("info score mate 2 "), std::string::npos);
  // Infinite and ponder searches wait; the table options sent meanwhile
  // take effect once the helpers have stopped.
  s.position(START, "d2d4");
  for (const char* release : {"stop", "ponderhit"}) {
    SCOPED_TRACE(release);
    const size_t from = s.child().output.size();
    s.send(std::string(release) == "stop" ? "go infinite" : "go ponder wtime 1000 btime 1000");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s.send("setoption name Hash value 8");
    s.send("setoption name Clear Hash");
    s.send("isready");
    EXPECT_TRUE(s.wait_for("readyok\n", TIMEOUT_MS, from));
    EXPECT_EQ(s.child().output.find("bestmove", from), std::string::npos);
    s.go(release);
    s.expect_legal_answer(s.child().output.substr(from));
    EXPECT_EQ(count_of(s.child().output.substr(from), "bestmove "), 1u);
    s.expect_ready();
  }
  // Back to one thread, then "quit" in the middle of a threaded search.
  s.send("setoption name Threads value 1");
  s.expect_legal_answer(s.go("go depth 5"));
  s.send("setoption name Threads value 8");
  s.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.send("quit");
  ASSERT_TRUE(wait_exit(s.child(), TIMEOUT_MS));
  EXPECT_EQ(s.child().exit_status, 0);
  EXPECT_EQ(s.child().error, "");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The score lines of a reply without their clock-dependent fields.
std::string timeless_reports(const std::string& reply) {
  std::string kept;
  for (const std::string& line : lines_of(reply)) {
    if (line.rfind("info score ", 0) != 0 && line.rfind("bestmove ", 0) != 0) continue;
    std::string cut;
    const std::vector<std::string> words = words_of(line);
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "time" || words[i] == "nps") {
        ++i;
        continue;
      }
      cut += words[i] + " ";
    }
    kept += cut + "\n";
  }
  return kept;
}

TEST_P(SearchSession, LimitedStrengthPlaysLegalMovesWithinTheClock) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Hash value 16");
  s.send("setoption name Threads value 3");
  s.send("setoption name UCI_LimitStrength value true");
  struct Case {
    const char* fen;
    const char* moves;
    bool mated;  // no move: answered "bestmove 0000"
  };
  const Case positions[] = {
      {START, "", false},
      {START, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "", false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "", false},
      {"4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", "", false},  // promotions on both sides
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "", false},    // in check
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "", true},
  };
  for (int elo : {1000, 1250, 1500, 1700, 1825, 1849, 1850}) {
    s.send("setoption name UCI_Elo value " + std::to_string(elo));
    for (const Case& c : positions) {
      SCOPED_TRACE(std::to_string(elo) + " " + c.fen);
      s.position(c.fen, c.moves);
      const std::string reply = s.go("go wtime 2000 btime 2000 winc 20 binc 20");
      if (c.mated) {
        EXPECT_NE(reply.find("bestmove 0000\n"), std::string::npos) << reply;
        continue;
      }
      s.expect_legal_answer(reply);
      // The answer agrees with the last score line.
      const size_t last = reply.rfind(" pv ");
      ASSERT_NE(last, std::string::npos) << reply;
      EXPECT_EQ(words_of(reply.substr(last + 4))[0], words_of(reply.substr(reply.rfind("bestmove ")))[1])
          << reply;
      // A short clock is kept at every level.
      s.expect_legal_answer(s.go("go wtime 60 btime 60"));
      EXPECT_LT(s.elapsed_ms, 60);
    }
  }
  // Infinite searches still wait for the GUI after the level's node cap.
  s.send("setoption name UCI_Elo value 1000");
  s.position(START);
  const size_t from = s.child().output.size();
  s.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(s.child().output.find("bestmove", from), std::string::npos);
  s.expect_legal_answer(s.go("stop"));
}

// With MultiPV above 1 a weakened search still answers one of the lines it
// reports, though it chooses among more lines than it shows: each answer is
// the first move of the last line written for one of the numbers 1 to 3.
TEST_P(SearchSession, LimitedStrengthWithMultiPvAnswersAReportedLine) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name UCI_LimitStrength value true");
  s.send("setoption name UCI_Elo value 1000");
  s.send("setoption name MultiPV value 3");
  const std::vector<std::string> game = words_of(
      "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6 c1e3 e7e5 d4b3 c8e6 f2f3 f8e7 d1d2 e8g8");
  int unreported = 0;
  for (size_t k = 0; k < game.size(); ++k) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      s.position(START, first_words(game, k));
      const std::string reply = s.go("go wtime 5000 btime 5000");
      s.expect_legal_answer(reply);
      std::string last[4];
      for (size_t at = reply.find("info score "); at != std::string::npos;
           at = reply.find("info score ", at + 1)) {
        const std::string line = reply.substr(at, reply.find('\n', at) - at);
        const size_t tag = line.find(" multipv ");
        const size_t pv = line.find(" pv ");
        ASSERT_NE(tag, std::string::npos) << line;
        const int number = std::stoi(line.substr(tag + 9));
        ASSERT_TRUE(number >= 1 && number <= 3) << line;
        last[number] = words_of(line.substr(pv + 4))[0];
      }
      const std::string best = words_of(reply.substr(reply.rfind("bestmove ")))[1];
      unreported += best != last[1] && best != last[2] && best != last[3];
    }
  }
  EXPECT_EQ(unreported, 0);
}

TEST_P(SearchSession, LimitedStrengthFindsShortMatesNearTheTop) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name UCI_LimitStrength value true");
  struct Case {
    const char* fen;
    const char* mate;  // the score line that proves it
    const char* move;  // the only mating first move, or ""
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 0 1", "score mate 1 ", "e1e8"},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "score mate 1 ", "h5f7"},
      {MATE_IN_2, "score mate 2 ", ""},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "score mate 2 ", ""},
  };
  for (int elo : {1700, 1800, 1850}) {
    s.send("setoption name UCI_Elo value " + std::to_string(elo));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(elo) + " " + c.fen);
      s.position(c.fen);
      for (int trial = 0; trial < 3; ++trial) {
        const std::string reply = s.go("go wtime 5000 btime 5000 winc 50 binc 50");
        s.expect_legal_answer(reply);
        EXPECT_NE(reply.find(c.mate), std::string::npos) << reply;
        if (*c.move) {
          EXPECT_NE(reply.find(std::string("bestmove ") + c.move), std::string::npos) << reply;
        }
      }
    }
  }
}

// With the limit unchecked, or at the top of the range, the search is the
// single-threaded one to the node; UCI_Elo alone changes nothing.
TEST_P(SearchSession, StrengthOptionsAtTheirDefaultOrTopChangeNothing) {
  const char* const settings[] = {
      "",
      "setoption name UCI_Elo value 1200",
      "setoption name UCI_LimitStrength value true\nsetoption name UCI_LimitStrength value false",
      "setoption name Threads value 4\nsetoption name UCI_LimitStrength value true\n"
      "setoption name UCI_Elo value 1850",
  };
  std::string reference;
  for (const char* setting : settings) {
    SCOPED_TRACE(setting);
    Session s(GetParam());
    ASSERT_TRUE(s.started());
    s.send("setoption name Hash value 16");
    if (*setting) s.send(setting);
    std::string reports;
    for (const char* moves : {"", "d2d4 d7d5 c2c4"}) {
      s.position(START, moves);
      reports += timeless_reports(s.go("go depth 8"));
    }
    if (reference.empty()) reference = reports;
    EXPECT_EQ(reports, reference);
  }
}

// The clock never ends a search before its first iteration is complete:
// with a tiny budget the answer is still a searched move (f5d5 mates in
// one here, found at depth 1 in a few milliseconds), after its score line.
// A "stop" still answers at once.
TEST_P(SearchSession, TinyClocksAnswerASearchedMove) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  for (const char* go : {"go wtime 100 btime 100", "go movetime 30", "go btime 1 wtime 1"}) {
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(go);
      s.position("1r2k3/p5r1/1ppppnn1/P4qNp/bP1K1pB1/B1P3P1/5P1P/3R2QR b - - 1 31");
      const std::string reply = s.go(go);
      EXPECT_NE(reply.find("info score mate 1 depth 1 "), std::string::npos) << reply;
      EXPECT_NE(reply.find("bestmove f5d5"), std::string::npos) << reply;
    }
  }
  s.position(START);
  s.send("go infinite");
  s.expect_legal_answer(s.go("stop"));
  EXPECT_LT(s.elapsed_ms, 1000);
}

// A ponder or infinite search that the GUI stops long after its budget
// (a ponder miss when the opponent thought for a while, analysis before a
// game) is no late answer: the timed searches after it keep their time.
// The clock used to learn the whole overrun as answer lag, and each later
// search answered right after depth 1 for several moves.
TEST_P(SearchSession, SearchesTheGuiStoppedLeaveTheClockAlone) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  for (const char* go : {"go ponder wtime 2000 btime 2000", "go infinite"}) {
    SCOPED_TRACE(go);
    s.position(START, "e2e4");
    s.send(go);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    s.expect_legal_answer(s.go("stop"));
    for (int i = 0; i < 2; ++i) {
      s.position(START, i ? "e2e4 e7e5 g1f3" : "e2e4 e7e5");
      // A budget of about 150 ms, far above depth 1's few milliseconds.
      const std::string reply = s.go("go wtime 10000 btime 10000");
      s.expect_legal_answer(reply);
      EXPECT_GE(s.elapsed_ms, 60) << reply;
      EXPECT_NE(reply.find(" depth 3 "), std::string::npos) << reply;
    }
  }
}

// Many more threads than processors, set right before the search (no
// "isready" between): the helpers are set up beside the search, which keeps
// its time, and later searches keep theirs too. The bounds are loose: they
// catch answers that wait for the helpers' set-up or for helpers that run
// only now and then, which took seconds.
TEST_P(SearchSession, ManyThreadsKeepTheClock) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("setoption name Hash value 16");
  s.position(START, "e2e4 c7c5");
  s.send("setoption name Threads value 64");
  s.expect_legal_answer(s.go("go movetime 200"));
  EXPECT_LT(s.elapsed_ms, 600);
  for (const char* go : {"go wtime 300 btime 300", "go movetime 100", "go wtime 300 btime 300"}) {
    SCOPED_TRACE(go);
    s.expect_legal_answer(s.go(go));
    EXPECT_LT(s.elapsed_ms, 300);
  }
  s.expect_ready();
}

// "print" sent during a search shows the position the search started
// from, never a node inside the tree.
TEST_P(SearchSession, PrintDuringASearchShowsTheGame) {
  Session s(GetParam());
  ASSERT_TRUE(s.started());
  s.send("position startpos moves e2e4");
  auto printed_fen = [&s]() {
    const size_t from = s.child().output.size();
    s.send("print");
    s.send("isready");
    EXPECT_TRUE(s.wait_for("readyok\n", TIMEOUT_MS, from));
    const size_t at = s.child().output.find("FEN: ", from);
    if (at == std::string::npos) return std::string("no FEN");
    return s.child().output.substr(at, s.child().output.find('\n', at) - at);
  };
  const std::string before = printed_fen();
  EXPECT_EQ(before, "FEN: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  s.send("go infinite");
  for (int i = 0; i < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(printed_fen(), before) << i;
  }
  const size_t from = s.child().output.size();
  s.send("stop");
  EXPECT_TRUE(s.wait_for("bestmove ", TIMEOUT_MS, from));
  EXPECT_EQ(printed_fen(), before);
}

// Forward through a game and back on one table, as a GUI's analysis pane
// does, with one thread and with four: every reported line is legal move by
// move from its position, and a line of the last depth that is not a mate
// has at least min(depth / 2, 6) moves unless the game ends or a position
// repeats on it. With four threads the others may replace an entry the
// line needs before it is read (about one line in a thousand), so one such
// line in fifty is let pass there; one thread searches the same way every
// time and must have none.
TEST_P(SearchSession, ReportedLinesAreLegalAndLongSteppingThroughAGame) {
  const std::vector<std::string> game = words_of(
      "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 e8g8 f1d3 d7d5 g1f3 c7c5 e1g1 b8c6 a2a3 b4c3 b2c3 d8c7");
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    Session s(GetParam());
    ASSERT_TRUE(s.started());
    s.send(std::string("setoption name Threads value ") + threads);
    s.send("setoption name MultiPV value 3");
    s.send("ucinewgame");
    std::vector<int> plies;
    for (int k = 10; k <= 18; ++k) plies.push_back(k);
    for (int k = 18; k >= 10; --k) plies.push_back(k);
    int checked = 0;
    std::string short_lines;
    int short_count = 0;
    for (int k : plies) {
      s.position(START, first_words(game, (size_t)k));
      const std::string reply = s.go("go depth 9");
      s.expect_legal_answer(reply);
      for (size_t at = reply.find("info score "); at != std::string::npos;
           at = reply.find("info score ", at + 1)) {
        const std::string line = reply.substr(at, reply.find('\n', at) - at);
        const std::vector<std::string> w = words_of(line);
        static Position p;
        int stop = 0;
        ASSERT_EQ(read_fen(p, START, &stop), 1);
        for (int i = 0; i < k; ++i) make_move(p, text_to_legal_move(game[i].c_str(), p));
        std::vector<uint64_t> keys = {p.key};
        size_t i = 0;
        while (i < w.size() && w[i] != "pv") ++i;
        int length = 0;
        for (++i; i < w.size(); ++i, ++length) {
          const Move m = text_to_legal_move(w[i].c_str(), p);
          ASSERT_NE(m, NO_MOVE_PARSED) << "move " << length + 1 << " of " << line;
          make_move(p, m);
          keys.push_back(p.key);
        }
        const int depth = std::stoi(w[5]);
        if (depth < 9 || w[2] == "mate") continue;
        ++checked;
        bool repeats = false;
        for (size_t j = 0; j + 1 < keys.size(); ++j) repeats |= keys[j] == keys.back();
        const bool ended = legal_moves(p).empty() || insufficient_material(p) ||
                           p.halfmove_clock >= 100 || repeats;
        if (length < std::min(depth / 2, 6) && !ended) {
          ++short_count;
          short_lines += std::to_string(k) + ": " + line + "\n";
        }
      }
    }
    EXPECT_GE(checked, 3 * (int)plies.size());
    EXPECT_LE(short_count, std::string(threads) == "1" ? 0 : checked / 50) << short_lines;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SearchSession, ::testing::Values(VELMOR64_PATH, VELMOR32_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "velmor64" : "velmor32");
                         });

// Per-position lines and the total, without the timing lines.
std::string bench_signature(const std::string& output) {
  std::string signature;
  size_t at = 0;
  while (at < output.size()) {
    const size_t end = output.find('\n', at);
    const std::string line = output.substr(at, end - at);
    if (line.find(": nodes ") != std::string::npos || line.rfind("Total nodes:", 0) == 0)
      signature += line + "\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return signature;
}

// The score lines' scores and wdl figures of one run, in order.
std::string wdl_figures(const std::string& output) {
  std::string figures;
  for (size_t at = 0; (at = output.find("info score ", at)) != std::string::npos;) {
    const size_t end = output.find(" depth ", at);
    figures += output.substr(at, end - at) + "\n";
    at = end;
  }
  return figures;
}

// The two programs search alike, and round the model's chances alike.
TEST(Wdl, BothProgramsPrintTheSameChances) {
  if (!*VELMOR32_PATH) GTEST_SKIP() << "velmor32 is not built";
  std::string figures[2];
  const char* const programs[2] = {VELMOR64_PATH, VELMOR32_PATH};
  const std::vector<std::string> fens = suite_fens();
  for (int i = 0; i < 2; ++i) {
    Session s(programs[i]);
    ASSERT_TRUE(s.started());
    s.send("setoption name UCI_ShowWDL value true");
    s.send("setoption name MultiPV value 5");
    for (size_t f = 0; f < fens.size(); f += 4) {
      s.position(fens[f]);
      figures[i] += wdl_figures(s.go("go depth 5"));
    }
  }
  EXPECT_GE(count_of(figures[0], " wdl "), 300u);
  EXPECT_EQ(figures[0], figures[1]);
}

TEST(Bench, BothProgramsPrintTheSameSignature) {
  if (!*VELMOR32_PATH) GTEST_SKIP() << "velmor32 is not built";
  const ChildProcess a = run_process(VELMOR64_PATH, {"bench", "5"}, "", 120000);
  const ChildProcess b = run_process(VELMOR32_PATH, {"bench", "5"}, "", 120000);
  ASSERT_EQ(a.exit_status, 0);
  ASSERT_EQ(b.exit_status, 0);
  const std::string signature = bench_signature(a.output);
  EXPECT_NE(signature.find("Total nodes: "), std::string::npos) << a.output;
  EXPECT_GE(count_of(signature, ": nodes "), 30u);
  EXPECT_EQ(signature, bench_signature(b.output));
}

// The info and bestmove lines of a session without the clock fields (time
// and nps), which are all that may differ between two runs of one search.
std::string search_lines(const std::string& output) {
  std::string lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    if (line.rfind("info ", 0) == 0 || line.rfind("bestmove ", 0) == 0) {
      for (const char* field : {" time ", " nps "}) {
        const size_t f = line.find(field);
        if (f == std::string::npos) continue;
        const size_t value_end = line.find(' ', f + strlen(field));
        line.erase(f, (value_end == std::string::npos ? line.size() : value_end) - f);
      }
      lines += line + "\n";
    }
    at = end + 1;
  }
  return lines;
}

// "bench" in the dialogue prints the lines of the command-line bench; the
// dialogue's table comes back at its size and empty, so the next search is
// the one a fresh engine makes (hashfull shows the size). During a search,
// bench is ignored.
TEST(Bench, UciCommandPrintsTheCommandLineLinesAndKeepsTheDialogue) {
  for (const char* program : {VELMOR64_PATH, VELMOR32_PATH}) {
    if (!*program) continue;
    const ChildProcess command_line = run_process(program, {"bench", "4"}, "", 120000);
    // No "quit", which would end the search where it arrives: the end of
    // input lets the search run to its depth, then ends the program.
    const std::string search = "position startpos moves e2e4 e7e5\ngo depth 7\n";
    const ChildProcess fresh = run_process(program, {}, "uci\nsetoption name Hash value 2\n" + search, 120000);
    const ChildProcess dialogue =
        run_process(program, {}, "uci\nsetoption name Hash value 2\nbench 4\n" + search, 120000);
    ASSERT_EQ(dialogue.exit_status, 0);
    const std::string header = command_line.output.substr(0, command_line.output.find('\n') + 1);
    EXPECT_EQ(header, "Bench: 34 positions, depth 4, 16 MB table\n");
    EXPECT_NE(dialogue.output.find(std::string(identification_of(program)) + header), std::string::npos) << dialogue.output;
    EXPECT_EQ(bench_signature(dialogue.output), bench_signature(command_line.output));
    EXPECT_EQ(count_of(dialogue.output, " nps\n"), 1u);  // the summary line "N nodes M nps"
    EXPECT_EQ(count_of(command_line.output, " nps\n"), 1u);
    EXPECT_EQ(search_lines(dialogue.output), search_lines(fresh.output)) << program;

    const ChildProcess threaded = run_process(program, {}, "uci\nbench 2 2\nquit\n", 120000);
    EXPECT_NE(threaded.output.find("Bench: 34 positions, depth 2, 16 MB table, 2 threads\n"),
              std::string::npos) << threaded.output;
    const ChildProcess busy =
        run_process(program, {}, "uci\ngo infinite\nbench 1\nisready\nstop\nquit\n", 120000);
    EXPECT_EQ(busy.output.find("Bench:"), std::string::npos);
    EXPECT_EQ(count_of(busy.output, "bestmove "), 1u);
  }
}

// The fourth argument sizes the table: a 1 MB table is said in the header
// and gives other counts, alike on both programs.
TEST(Bench, TableSizeArgument) {
  const ChildProcess standard = run_process(VELMOR64_PATH, {"bench", "7"}, "", 120000);
  const ChildProcess small = run_process(VELMOR64_PATH, {"bench", "7", "1", "1"}, "", 120000);
  EXPECT_NE(standard.output.find("depth 7, 16 MB table\n"), std::string::npos) << standard.output;
  EXPECT_NE(small.output.find("depth 7, 1 MB table\n"), std::string::npos) << small.output;
  EXPECT_NE(bench_signature(small.output), bench_signature(standard.output));
  if (!*VELMOR32_PATH) return;
  const ChildProcess small32 = run_process(VELMOR32_PATH, {"bench", "7", "1", "1"}, "", 120000);
  EXPECT_EQ(bench_signature(small32.output), bench_signature(small.output));
}

}  // namespace
