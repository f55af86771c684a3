// Both programs' output as a strict client library reads it: a scripted
// session through every command and option, whose every line must match one
// of a fixed set of whole-line patterns (single blanks, no trailing blank),
// and the castling notation chosen by UCI_Chess960.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "support.h"

namespace {

// Generous: these bound hangs, they measure no speed.
constexpr int TIMEOUT_MS = 30000;

// The white king stands on b1 between rooks on a1 and g1, and the castling field names the rooks
// by file. King takes rook is b1a1 or b1g1; the second also ends on the square where the king
// lands when castling short.
const char* const CHESS960 = "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1";
// The same placement with KQkq, so the rooks that may castle have to be found from the board
// instead of read from the field.
const char* const CHESS960_KQKQ = "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w KQkq - 0 1";
const char* const CASTLING_READY =
    "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1";

// The kinds of line the engine may write after "uciok". The labels of the
// statistics report are padded to one column, so only there may blanks run.
struct LineKind {
  const char* name;
  // Written without anchors; kind_of adds them, and a match must cover the whole line.
  const char* pattern;
  bool required;  // the scripted session must produce at least one
};

// A string literal, so that it joins the literals beside it in the table. It takes e1g1 and e1h1
// alike: which of the two is right for castling is checked by the second test, not here.
#define MOVE "[a-h][1-8][a-h][1-8][qrbn]?"
// The two score kinds exclude each other: after "score cp 25" the first wants " depth" at once,
// the second " wdl". No pattern covers "info string ERROR", so an option refused with such a line
// fails the session test. A new kind of engine line needs an entry here before the script may
// provoke it.
const LineKind LINE_KINDS[] = {
    {"bestmove", "bestmove (" MOVE "|0000)( ponder " MOVE ")?", true},
    {"readyok", "readyok", true},
    {"score", "info score (cp|mate) -?[0-9]+ depth [0-9]+ seldepth [0-9]+ nodes [0-9]+ "
              "time [0-9]+ nps [0-9]+ hashfull [0-9]+( multipv [0-9]+)? pv " MOVE "( " MOVE ")*",
     true},
    {"score with wdl", "info score (cp|mate) -?[0-9]+ wdl [0-9]+ [0-9]+ [0-9]+ depth [0-9]+ seldepth [0-9]+ "
                        "nodes [0-9]+ "
                       "time [0-9]+ nps [0-9]+ hashfull [0-9]+( multipv [0-9]+)? pv " MOVE "( " MOVE ")*",
     true},
    {"currmove", "info currmovenumber [0-9]+ currmove " MOVE, true},
    {"periodic", "info depth [0-9]+ time [0-9]+ nodes [0-9]+ nps [0-9]+ hashfull [0-9]+", false},
    {"no move", "info depth 0 score (mate|cp) 0( wdl [0-9]+ [0-9]+ [0-9]+)?", false},
    {"statistics", "info string Transposition Table: \\[Hits [0-9]+ \\([0-9]+%\\) \\| "
                   "Moves [0-9]+ \\([0-9]+%\\) \\| IID calls: [0-9]+ \\([0-9]+%\\)\\]",
     true},
    {"statistics", "info string Evaluation: +\\[Calls [0-9]+ \\| Cache hits [0-9]+ \\([0-9]+%\\)\\]",
     true},
    {"statistics", "info string Pawn evaluation: +\\[Calls [0-9]+ \\| Cache hits [0-9]+ \\([0-9]+%\\)\\]",
     true},
    {"statistics", "info string Null move: +\\[Tries [0-9]+ \\| Cutoffs [0-9]+ \\([0-9]+%\\) \\| "
                   "Mate [0-9]+ \\([0-9]+%\\)\\]",
     true},
    {"statistics", "info string Reductions: +\\[LMR [0-9]+ \\([0-9]+%\\) \\| "
                   "Futility [0-9]+ \\([0-9]+%\\) \\| Razoring [0-9]+ \\([0-9]+%\\)\\]",
     true},
    {"statistics", "info string Quiescence Nodes: [0-9]+ \\([0-9]+%\\)", true},
    {"statistics", "info string Cutoff rate: +\\[[0-9]+\\.[0-9][0-9]\\]", true},
};
#undef MOVE

// The index of the first kind whose pattern matches the whole line, or -1.
int kind_of(const std::string& line) {
  // Compiled once, on the first call, and kept for the later ones. The order is that of
  // LINE_KINDS, so an index found here is valid there too.
  static const std::vector<std::regex> patterns = [] {
    std::vector<std::regex> compiled;
    for (const LineKind& kind : LINE_KINDS)
      compiled.emplace_back(std::string("^") + kind.pattern + "$");
    return compiled;
  }();
  for (size_t i = 0; i < patterns.size(); ++i)
    if (std::regex_match(line, patterns[i])) return (int)i;
  return -1;
}

// Splits at line feeds and leaves them out. Empty lines are kept as "", and text after the last
// line feed is dropped: "a\n\nb" gives "a" and "". Callers must add the final line feed or check
// for it themselves.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

// One step of a scripted session: a line to send, then the text whose line
// must arrive before the next step ("" to go on at once), and a pause.
struct Step {
  // Without its line feed, which run adds.
  std::string send;
  std::string wait_for;
  int pause_ms;
};

// Gives each test a running program that has already answered "uci". The text read from it gathers
// in child_.output, which run searches from a mark and last_bestmove from the end.
class StrictOutput : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!*GetParam()) GTEST_SKIP() << "velmor32 is not built";
    ASSERT_TRUE(start_process(child_, GetParam()));
    write_input(child_, "uci\n");
    ASSERT_TRUE(read_until(child_, "uciok\n", TIMEOUT_MS));
  }
  void TearDown() override {
    // A skipped test never started a child, and the session test has already waited for its own to
    // exit; neither is sent "quit" here.
    if (child_.pid > 0 && !child_.exited) {
      write_input(child_, "quit\n");
      wait_exit(child_, TIMEOUT_MS);
    }
  }

  // Runs the steps in order; false (with a failure) when an awaited line
  // does not come.
  bool run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      // Taken before the command is sent, so that a "readyok" or "bestmove" read in an earlier
      // step cannot satisfy this wait.
      const size_t from = child_.output.size();
      write_input(child_, step.send + "\n");
      if (!step.wait_for.empty()) {
        // The second wait begins at the text just found and lasts until its line is complete;
        // otherwise last_bestmove could read half a move. It runs only if the first succeeded, so
        // its find cannot fail.
        if (!read_until(child_, step.wait_for, TIMEOUT_MS, from) ||
            !read_until(child_, "\n", TIMEOUT_MS, child_.output.find(step.wait_for, from))) {
          ADD_FAILURE() << "no " << step.wait_for << " after " << step.send;
          return false;
        }
      }
      if (step.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(step.pause_ms));
    }
    return true;
  }

  // The move of the last "bestmove" line.
  std::string last_bestmove() const {
    const size_t at = child_.output.rfind("bestmove ");
    if (at == std::string::npos) return "";
    // 9 is the length of "bestmove ". The move ends at the blank before "ponder" or, without a
    // ponder move, at the line feed that run has waited for.
    const size_t end = child_.output.find_first_of(" \n", at + 9);
    return child_.output.substr(at + 9, end - at - 9);
  }

  ChildProcess child_;
};

TEST_P(StrictOutput, EveryLineOfAFullSessionMatchesAKnownPattern) {
  // Compares everything read so far, so a stray line before or within the identification fails
  // here. That block is then left out of the pattern check, which knows none of its lines.
  EXPECT_EQ(child_.output, identification_of(GetParam()));
  const size_t after_block = child_.output.size();
  // The process id keeps runs side by side apart, and the blanks require the option to take the
  // rest of the line as its path.
  const std::string log_path = ::testing::TempDir() + "velmor strict log " + std::to_string(getpid());
  // One process runs all of it, so each setting lasts until a later step changes it; that is why
  // MultiPV, Threads and others are set back. The queen on g7, guarded by its king, mates the king
  // on h8, so those searches have no legal move to give. In the Chess960 line both sides castle by
  // king takes rook, White short and Black long.
  const std::vector<Step> script = {
      {"isready", "readyok", 0},
      {"setoption name Hash value 16", "", 0},
      {"position startpos moves e2e4 e7e5", "", 0},
      {"go depth 6", "bestmove ", 0},
      {"go nodes 50000", "bestmove ", 0},
      {"go movetime 200", "bestmove ", 0},
      {"go wtime 3000 btime 3000 winc 50 binc 50", "bestmove ", 0},
      {"go wtime 2000 btime 2000 movestogo 10", "bestmove ", 0},
      {"go infinite", "", 1200},
      {"isready", "readyok", 0},
      {"stop", "bestmove ", 0},
      {"setoption name MultiPV value 3", "", 0},
      {"go depth 5", "bestmove ", 0},
      {"setoption name MultiPV value 1", "", 0},
      {"setoption name Ponder value true", "", 0},
      {"position startpos moves e2e4 e7e5 g1f3", "", 0},
      {"go ponder wtime 2000 btime 2000 winc 20 binc 20", "", 300},
      {"ponderhit", "bestmove ", 0},
      {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "", 0},
      {"go depth 3", "bestmove ", 0},
      {"setoption name UCI_Chess960 value true", "", 0},
      {std::string("position fen ") + CHESS960 + " moves b1g1 b8a8", "", 0},
      {"go depth 5", "bestmove ", 0},
      {"setoption name UCI_Chess960 value false", "", 0},
      {"setoption name FEN_Export value X-FEN", "", 0},
      {"setoption name FEN_Export value Shredder", "", 0},
      {"setoption name FEN_Export value Standard", "", 0},
      {"setoption name FEN_Export value Arena", "", 0},
      {"setoption name Move Overhead value 50", "", 0},
      {"setoption name Clear Hash", "", 0},
      {"setoption name Hash value 32", "", 0},
      {"setoption name Threads value 2", "", 0},
      {"position startpos moves d2d4", "", 0},
      {"go depth 6", "bestmove ", 0},
      {"setoption name Threads value 1", "", 0},
      {"setoption name UCI_LimitStrength value true", "", 0},
      {"setoption name UCI_Elo value 1400", "", 0},
      {"go wtime 3000 btime 3000 winc 50 binc 50", "bestmove ", 0},
      {"setoption name UCI_LimitStrength value false", "", 0},
      {"setoption name Slow Mover value 300", "", 0},
      {"go wtime 3000 btime 3000 winc 50 binc 50", "bestmove ", 0},
      {"setoption name Slow Mover value 100", "", 0},
      {"setoption name UCI_AnalyseMode value true", "", 0},
      {"setoption name UCI_ShowWDL value true", "", 0},
      {"setoption name Debug Log File value " + log_path, "", 0},
      {"go depth 6", "bestmove ", 0},
      {"setoption name MultiPV value 3", "", 0},
      {"go depth 4", "bestmove ", 0},
      {"setoption name MultiPV value 1", "", 0},
      {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "", 0},
      {"go depth 3", "bestmove ", 0},
      {"position startpos moves d2d4", "", 0},
      {"setoption name Debug Log File value", "", 0},
      {"setoption name UCI_ShowWDL value false", "", 0},
      {"setoption name UCI_AnalyseMode value false", "", 0},
      {"debug on", "", 0},
      {"go depth 4", "info string Cutoff rate:", 0},
      {"debug off", "", 0},
      {"ucinewgame", "", 0},
      {"isready", "readyok", 0},
      {"position startpos", "", 0},
      {"go wtime 1000 btime 1000", "bestmove ", 0},
  };
  ASSERT_TRUE(run(script));
  write_input(child_, "quit\n");
  ASSERT_TRUE(wait_exit(child_, TIMEOUT_MS));
  EXPECT_EQ(child_.exit_status, 0);
  // The log went to its file, not to the output.
  FILE* log = std::fopen(log_path.c_str(), "r");
  // Not fatal, so that the file is still removed and the lines are still checked.
  EXPECT_NE(log, nullptr) << log_path;
  if (log) std::fclose(log);
  std::remove(log_path.c_str());

  const std::string rest = child_.output.substr(after_block);
  // lines_of would drop an unfinished last line unnoticed. The test for empty comes first because
  // back() needs at least one character.
  EXPECT_TRUE(rest.empty() || rest.back() == '\n') << "unfinished last line";
  std::vector<int> seen(std::size(LINE_KINDS), 0);
  std::vector<std::string> bad_starts;  // the kinds of bad line shown, by their first words
  int bad = 0;
  for (const std::string& line : lines_of(rest)) {
    const int kind = kind_of(line);
    if (kind >= 0) {
      seen[(size_t)kind]++;
      continue;
    }
    // Every bad line is counted, but only the first with a given start is shown, so one wrong
    // format does not flood the report.
    bad++;
    const size_t word = line.find(' ');
    // The start is the first word, or the first two after "info": "info string x y" gives "info
    // string". Where the blank looked for is missing, the whole line is taken.
    const std::string start = line.substr(0, line.rfind("info ", 0) == 0 ? line.find(' ', word + 1) : word);
    if (std::find(bad_starts.begin(), bad_starts.end(), start) != bad_starts.end()) continue;
    bad_starts.push_back(start);
    ADD_FAILURE() << "no pattern matches \"" << line << "\"";
  }
  EXPECT_EQ(bad, 0) << "lines matching no pattern";
  for (size_t i = 0; i < std::size(LINE_KINDS); ++i) {
    if (LINE_KINDS[i].required) {
      // Names the pattern, since several kinds share the name "statistics".
      EXPECT_GT(seen[i], 0) << "never seen: " << LINE_KINDS[i].pattern;
    }
  }
}

// Each case gets a fresh process, so options begin at their defaults and no case depends on the
// one before.
TEST_P(StrictOutput, CastlingNotationFollowsUciChess960) {
  struct Case {
    const char* options;  // setoption lines, separated by line feeds
    const char* fen;
    const char* castling;  // the only move searched
    const char* expected;
  };
  // Castling is accepted in either form whatever the option says; only the answer follows it. With
  // UCI_Chess960 false, e1h1 comes back as e1g1; with true, e1g1 comes back as e1h1. The last case
  // gets king takes rook from FEN_Export alone.
  const Case cases[] = {
      {"", CASTLING_READY, "e1g1", "e1g1"},
      {"", CASTLING_READY, "e1c1", "e1c1"},
      {"setoption name UCI_Chess960 value false", CASTLING_READY, "e1h1", "e1g1"},
      {"setoption name UCI_Chess960 value true", CASTLING_READY, "e1g1", "e1h1"},
      {"setoption name UCI_Chess960 value true", CASTLING_READY, "e1c1", "e1a1"},
      {"setoption name UCI_Chess960 value true", CHESS960, "b1a1", "b1a1"},
      {"setoption name UCI_Chess960 value true", CHESS960, "b1g1", "b1g1"},
      {"setoption name UCI_Chess960 value true", CHESS960_KQKQ, "b1g1", "b1g1"},
      {"setoption name UCI_Chess960 value true", CHESS960_KQKQ, "O-O-O", "b1a1"},
      // Option names and values in any case.
      {"setoption name uci_chess960 value TRUE", CASTLING_READY, "e1g1", "e1h1"},
      {"setoption name UCI_CHESS960 value True", CHESS960, "b1g1", "b1g1"},
      {"setoption name UCI_Chess960 value true\nsetoption name UCI_Chess960 value false", CASTLING_READY,
       "e1h1", "e1g1"},
      {"setoption name fen_export value shredder", CASTLING_READY, "e1g1", "e1h1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " / " + c.fen + " / " + c.castling);
    // The fixture has already started a child, so it is ended before child_ is overwritten. The
    // new ChildProcess also clears the output, where last_bestmove could otherwise find the
    // previous case's move.
    TearDown();
    child_ = ChildProcess();
    SetUp();
    std::vector<Step> steps;
    // The added line feed keeps lines_of from dropping the last option. For a case without options
    // it yields one empty line, which is skipped.
    for (const std::string& line : lines_of(std::string(c.options) + "\n"))
      if (!line.empty()) steps.push_back({line, "", 0});
    steps.push_back({std::string("position fen ") + c.fen, "", 0});
    // With castling as the only move searched, the answer has to be that move, whatever its score.
    steps.push_back({std::string("go depth 3 searchmoves ") + c.castling, "bestmove ", 0});
    ASSERT_TRUE(run(steps));
    EXPECT_EQ(last_bestmove(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, StrictOutput, ::testing::Values(VELMOR64_PATH, VELMOR32_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The index follows the order of Values above, so the two must change
                           // together. A path could not serve as the name, as GoogleTest allows
                           // only letters, digits and underscores.
                           return std::string(info.index == 0 ? "velmor64" : "velmor32");
                         });

}  // namespace
