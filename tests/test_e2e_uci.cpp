// Both programs driven through their standard input and output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/makemove.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "core/position.h"
#include "game_line.h"
#include "process.h"
#include "support.h"
#include "uci/uci.h"

namespace {

const char* const TABLE_ERROR = "info string ERROR: Could not initialise transposition table\n";

// Generous: these bound hangs, they measure no speed.
constexpr int TIMEOUT_MS = 20000;

// The FENs of every "FEN: " line of print's diagrams, in order.
std::vector<std::string> printed_fens(const std::string& output) {
  std::vector<std::string> fens;
  size_t at = 0;
  while ((at = output.find("FEN: ", at)) != std::string::npos) {
    at += 5;
    const size_t end = output.find('\n', at);
    fens.push_back(output.substr(at, end - at));
  }
  return fens;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

class EndToEnd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!*GetParam()) GTEST_SKIP() << "velmor32 is not built";
  }
  std::string program() const { return GetParam(); }
  ChildProcess run(const std::string& input, std::vector<std::string> arguments = {}) {
    return run_process(program(), arguments, input, TIMEOUT_MS);
  }
};

TEST_P(EndToEnd, IdentificationThenReadyok) {
  const ChildProcess child = run("uci\nisready\nquit\n");
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, std::string(identification_of(program())) + "readyok\n");
  EXPECT_EQ(child.error, "");
}

TEST_P(EndToEnd, FirstLineMustBeginWithUci) {
  const struct {
    const char* input;
    std::string output;
  } cases[] = {
      {"", ""},
      {"isready\nuci\nisready\n", ""},
      {"\nuci\n", ""},
      {"ucix whatever\nisready\n", std::string(identification_of(program())) + "readyok\n"},
      {"uci", identification_of(program())},  // an unterminated last line still counts
  };
  for (const auto& c : cases) {
    const ChildProcess child = run(c.input);
    ASSERT_TRUE(child.exited) << c.input;
    EXPECT_EQ(child.exit_status, 0) << c.input;
    EXPECT_EQ(child.output, c.output) << c.input;
  }
}

TEST_P(EndToEnd, EndOfInputWithoutQuitExitsAtOnce) {
  ChildProcess child;
  ASSERT_TRUE(start_process(child, program()));
  write_input(child, "uci\nisready\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS));
  close_input(child);
  ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, std::string(identification_of(program())) + "readyok\n");
  // A loop spinning on end of input would burn the whole wait.
  EXPECT_LT(child.cpu_seconds, 1.0);
}

TEST_P(EndToEnd, SecondUciAndUnknownWordsAreSilent) {
  const ChildProcess child = run("uci\nuci\nGo\nIsready\nxyzzy 1 2\n\n   \nisreadyx\nquit\nisready\n");
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, std::string(identification_of(program())) + "readyok\n");
}

TEST_P(EndToEnd, OverlongLineIsCutAndItsExcessDropped) {
  // The excess begins with "isready": run as a line of its own it would answer.
  std::string line = std::string(LINE_BUFFER_SIZE - 1, 'y') + "isready";
  line += std::string(20000 - line.size(), 'z');
  const ChildProcess child = run("uci\n" + line + "\nisready\nquit\n");
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, std::string(identification_of(program())) + "readyok\n");

  // A cut "position" line keeps its whole moves and drops the half token.
  std::string moves = "position startpos moves e2e4 e7e5";
  moves += std::string(LINE_BUFFER_SIZE - 1 - moves.size() - 2, ' ') + " g1f3";
  const ChildProcess cut = run("uci\n" + moves + " b8c6\nprint\nquit\n");
  EXPECT_EQ(printed_fens(cut.output),
            std::vector<std::string>{"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"});
}

TEST_P(EndToEnd, PrintShowsThePositionSetUp) {
  const struct {
    const char* line;
    const char* fen;
  } cases[] = {
      {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"position startpos moves e2e4 e7e5 g1f3",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
      {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1g1 "
       "e8c8",
       "2kr3r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R4RK1 w - - 2 2"},
      {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves O-O "
       "0-0-0",
       "2kr3r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R4RK1 w - - 2 2"},
      // Chess960 with a Shredder castling field, castling as king takes rook
      {"position fen 1r2k2r/8/8/8/8/8/8/R1K4R w HAhb - 0 1 moves c1h1 e8b8",
       "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
      // a failed FEN keeps the position before it
      {"position fen 8/8/8/8 w - - 0 1", "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
      // an illegal move ends the list; the moves before it stay played
      {"position startpos moves e2e4 e7e5 e1e3 d7d6",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      // "set" and "unset"
      {"set d2d4\nunset\nunset\nset g1f3\nset g8f6",
       "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2"},
  };
  std::string input = "uci\n";
  for (const auto& c : cases) input += std::string(c.line) + "\nprint\n";
  const ChildProcess child = run(input + "quit\n");
  EXPECT_EQ(child.exit_status, 0);
  const std::vector<std::string> fens = printed_fens(child.output);
  ASSERT_EQ(fens.size(), std::size(cases));
  for (size_t i = 0; i < fens.size(); i++) EXPECT_EQ(fens[i], cases[i].fen) << cases[i].line;
}

// The FEN as the writer gives it back: a castling field of rook files is
// written white long, white short, black long, black short, that is in
// letter order within each case.
std::string written_form(const std::string& fen) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (size_t space; (space = fen.find(' ', at)) != std::string::npos; at = space + 1)
    fields.push_back(fen.substr(at, space - at));
  fields.push_back(fen.substr(at));
  if (fields.size() > 2 && fields[2].find_first_not_of("KQkq-") != std::string::npos) {
    std::string& castling = fields[2];
    std::sort(castling.begin(), castling.end());  // upper case sorts first
  }
  std::string text = fields[0];
  for (size_t i = 1; i < fields.size(); i++) text += " " + fields[i];
  return text;
}

// Every FEN of the public perft file reads back through "position".
TEST_P(EndToEnd, PrintShowsEveryPublicFen) {
  std::ifstream file(std::string(VELMOR_SOURCE_DIR) + "/tests/data/perft_public.epd");
  ASSERT_TRUE(file.good());
  std::vector<std::string> fens;
  std::string input = "uci\n";
  for (std::string line; std::getline(file, line);) {
    const std::string fen = line.substr(0, line.find(';'));
    if (fen.empty()) continue;
    const std::string trimmed = fen.substr(0, fen.find_last_not_of(' ') + 1);
    input += "position fen " + trimmed + "\nprint\n";
    fens.push_back(written_form(trimmed));
  }
  const ChildProcess child = run(input + "quit\n");
  EXPECT_EQ(printed_fens(child.output), fens);
}

TEST_P(EndToEnd, GameLineOfSixteenHundredPliesIsPlayedToTheEnd) {
  static Position expected;
  const std::vector<std::string> moves = legal_game_line(1600, expected);
  ASSERT_EQ(moves.size(), 1600u);
  char fen[FEN_BUFFER_SIZE];
  write_fen(expected, fen);
  const ChildProcess child =
      run("uci\n" + position_line(moves) + "print\nunset\nisready\nquit\n");
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(printed_fens(child.output), std::vector<std::string>{fen});
  EXPECT_EQ(count_of(child.output, "readyok\n"), 1u);
}

TEST_P(EndToEnd, HashSizesWithinTheMachineWork) {
  const ChildProcess child = run(
      "uci\nsetoption name Hash value 1\nsetoption name Hash value 1024\nsetoption name Hash value "
      "0\nsetoption name Hash value 8193\nisready\nquit\n");
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(child.output, std::string(identification_of(program())) +
                              "info string ERROR: Hash: 0 is outside 1 to 8192, nothing changed\n"
                              "info string ERROR: Hash: 8193 is outside 1 to 8192, nothing changed\n"
                              "readyok\n");
}

// Values an option cannot take are named, one line each, by both programs;
// the later spin options take the nearest end of their range (a GUI sending
// Stockfish's UCI_Elo range gets the top level), and valid values are silent.
TEST_P(EndToEnd, OptionValuesThatAreNotTakenAreNamed) {
  const ChildProcess child = run(
      "uci\nsetoption name UCI_Elo value 2000\nsetoption name UCI_Elo value 1500\n"
      "setoption name UCI_Elo value 0\nsetoption name MultiPV value 11\n"
      "setoption name UCI_LimitStrength value yes\nsetoption name UCI_LimitStrength value TRUE\n"
      "setoption name Move Overhead value 6000\nsetoption name Move Overhead value 40\nisready\nquit\n");
  EXPECT_EQ(child.exit_status, 0);
  const std::string elo_range = child.output.substr(child.output.find("option name UCI_Elo"));
  int low = 0, high = 0;
  ASSERT_EQ(sscanf(elo_range.c_str(), "option name UCI_Elo type spin default %*d min %d max %d", &low, &high), 2);
  EXPECT_EQ(child.output.substr(std::string(identification_of(program())).size()),
            "info string ERROR: UCI_Elo: 2000 is outside " + std::to_string(low) + " to " + std::to_string(high) +
                ", " + std::to_string(high) + " taken\n"
                "info string ERROR: UCI_Elo: 0 is outside " + std::to_string(low) + " to " + std::to_string(high) +
                ", " + std::to_string(low) + " taken\n"
                "info string ERROR: MultiPV: 11 is outside 1 to 10, nothing changed\n"
                "info string ERROR: UCI_LimitStrength: 'yes' is neither true nor false, nothing changed\n"
                "info string ERROR: Move Overhead: 6000 is outside 0 to 5000, 5000 taken\n"
                "readyok\n");
}

// A refused FEN prints "ERROR" (and why on standard error) and exits with
// status 1; a mode short of its arguments speaks UCI.
TEST_P(EndToEnd, CommandLineFenErrorsAndModeFallThrough) {
  ChildProcess child = run("", {"perft", "3", "not a fen"});
  EXPECT_EQ(child.exit_status, 1);
  EXPECT_EQ(child.output, "ERROR\n");
  EXPECT_EQ(child.error, "FEN refused: the FEN has no en-passant field\n");
  child = run("", {"divide", "2", "8/8/8 w"});
  EXPECT_EQ(child.output, "ERROR\n");
  EXPECT_EQ(child.exit_status, 1);
  child = run("", {"epcheck", "2", "x", "unused.txt"});
  EXPECT_EQ(child.output, "ERROR\n");
  EXPECT_EQ(child.exit_status, 1);
  // Too few arguments for escapes: the UCI dialogue starts instead.
  child = run("uci\nquit\n", {"escapes", "2", "8/8/8/8/8/8/8/K1k5 w - - 0 1"});
  EXPECT_EQ(child.output, identification_of(program()));
  child = run("uci\nquit\n", {"nomode", "1", "2", "3"});
  EXPECT_EQ(child.output, identification_of(program()));
}

// --help and -h print the usage (every mode and where the options are
// described) and --version the name and version, each with status 0 and
// nothing on standard error; a mode short of its arguments still speaks UCI.
TEST_P(EndToEnd, HelpVersionAndModesShortOfArguments) {
  for (const char* flag : {"--help", "-h"}) {
    const ChildProcess child = run("uci\nquit\n", {flag});
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.output.rfind("Usage: velmor", 0), 0u) << child.output;
    for (const char* word : {"perft DEPTH FEN", "divide DEPTH FEN", "perftsuite IN OUT", "escapes DEPTH",
                             "epcheck DEPTH", "listmoves IN OUT", "bench [DEPTH [THREADS [HASH_MB]]]", "velmor(6)",
                             "\"perft 5\") is not run"})
      EXPECT_NE(child.output.find(word), std::string::npos) << flag << " lacks " << word;
    // An example of each mode, and the exit statuses.
    for (const char* mode : {"perft", "divide", "perftsuite", "escapes", "epcheck", "listmoves", "bench"})
      EXPECT_NE(child.output.find(std::string("\n  velmor ") + mode + " "), std::string::npos)
          << flag << " has no example of " << mode;
    EXPECT_NE(child.output.find("Exit status: 0"), std::string::npos);
    EXPECT_EQ(child.error, "");
  }
  const ChildProcess version = run("uci\nquit\n", {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output.rfind("Velmor ", 0), 0u) << version.output;
  EXPECT_EQ(std::count(version.output.begin(), version.output.end(), '\n'), 1);
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"perft", "5"}, {"divide", "3"}, {"listmoves", "in.epd"}, {"--helpful"}, {"-H"}}) {
    const ChildProcess child = run("uci\nquit\n", arguments);
    EXPECT_EQ(child.output, identification_of(program())) << arguments[0];
  }
}

TEST_P(EndToEnd, VerificationOutputFileThatCannotBeOpened) {
  const ChildProcess child =
      run("", {"escapes", "1", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "no/such/dir/out.txt"});
  EXPECT_EQ(child.exit_status, 1);
  EXPECT_EQ(child.output, "");
  EXPECT_EQ(child.error, "Could not open file: no/such/dir/out.txt\n");
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every line of text begun with mark.
std::string marked(const std::string& mark, const std::string& text) {
  std::string out;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    out += mark + text.substr(at, end + 1 - at);
  return out;
}

// The log holds the dialogue from its opening to its closing: every line
// read marked ">> " and every line written marked "<< ", in the order they
// passed, a search's lines included. The path may hold blanks; a new log is
// appended to the file, and a closed log gets nothing more.
TEST_P(EndToEnd, DebugLogFileRecordsTheDialogue) {
  const std::string path = ::testing::TempDir() + "velmor debug log " +
                           std::to_string(getpid()) + (program() == VELMOR64_PATH ? "-64" : "-32");
  std::remove(path.c_str());
  ChildProcess child;
  ASSERT_TRUE(start_process(child, program()));
  write_input(child, "uci\n");
  ASSERT_TRUE(read_until(child, "uciok\n", TIMEOUT_MS));
  const std::string open_line = "setoption name Debug Log File value " + path + "  \n";
  write_input(child, open_line + "isready\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS));
  const size_t search_from = child.output.size();
  const std::string search = "position startpos moves e2e4\ngo depth 6\n";
  write_input(child, search);
  ASSERT_TRUE(read_until(child, "bestmove ", TIMEOUT_MS, search_from));
  ASSERT_TRUE(read_until(child, "\n", TIMEOUT_MS, child.output.find("bestmove ", search_from)));
  const std::string searched = child.output.substr(search_from);
  const std::string close_line = "setoption name Debug Log File value\n";
  write_input(child, close_line + "isready\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS, search_from + searched.size()));

  const std::string expected = ">> isready\n<< readyok\n" + marked(">> ", search) +
                               marked("<< ", searched) + marked(">> ", close_line);
  EXPECT_NE(searched.find("info score "), std::string::npos);
  EXPECT_EQ(file_text(path), expected);

  // Opened again, the log is appended to the file.
  write_input(child, "setoption name debug log file value " + path + "\nisready\nquit\n");
  ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(file_text(path), expected + ">> isready\n<< readyok\n>> quit\n");
  EXPECT_EQ(count_of(child.output, "info string"), 0u);
  std::remove(path.c_str());
}

// A log that cannot be opened is named in one "info string" line; the
// engine goes on as before, without a log.
TEST_P(EndToEnd, DebugLogFileThatCannotBeOpened) {
  const struct {
    std::string path, reason;
  } cases[] = {
      {"no/such/dir/velmor.log", "No such file or directory"},
      {::testing::TempDir(), "Is a directory"},
  };
  for (const auto& c : cases) {
    const ChildProcess child = run("uci\nsetoption name Debug Log File value " + c.path +
                                   "\nisready\nposition startpos\ngo depth 3\nquit\n");
    EXPECT_EQ(child.exit_status, 0);
    const std::string rest = child.output.substr(std::string(IDENTIFICATION).size());
    EXPECT_EQ(rest.substr(0, rest.find('\n') + 1),
              "info string ERROR: Could not open debug log file " + c.path + ": " + c.reason + "\n");
    EXPECT_EQ(count_of(rest, "info string"), 1u);
    EXPECT_EQ(count_of(rest, "readyok\n"), 1u);
    EXPECT_EQ(count_of(rest, "bestmove "), 1u);
  }
}

// Leaves below the position to `depth`, every move made (the plain walk).
int64_t plain_leaves(Position& p, int depth) {
  if (depth == 0) return 1;
  MoveEntry buffer[MAX_MOVES];
  MoveList list;
  init_move_list(list, buffer, p);
  generate_all(list);
  int64_t leaves = 0;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    make_move(p, e->move);
    leaves += plain_leaves(p, depth - 1);
    unmake_move(p);
  }
  return leaves;
}

// "go perft N": per root move its text (castling as FEN_Export writes it)
// and its count from the plain walk, then a blank line and the total, which
// is the reference file's count; no "bestmove", and the position is the
// same afterwards. Standard and Chess960 positions, in every notation.
TEST_P(EndToEnd, GoPerftCountsEveryRootMove) {
  struct Case {
    const char* fen;
    int depth;
    int64_t total;  // from the reference file
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
      {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4, 13931},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, 1486},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 3, 12189},
      {"1rbqkbnr/2ppp1pp/p1n5/1p3p2/3PP1P1/3K1P1B/PPP4P/RNBQ2NR b h - 1 7", 3, 18055},
      {"rnk1b1n1/p1pp1r1p/4p1p1/1p3p2/1PP2B1N/N7/P1Q1PqPP/R1K2R1B w FAa - 0 12", 2, 1386},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, 26},
  };
  const struct {
    const char* option;
    int notation;
  } notations[] = {{"Standard", DIALECT_STANDARD}, {"Shredder", DIALECT_SHREDDER}};
  static Position p;
  for (const Case& c : cases) {
    for (const auto& n : notations) {
      int stop = 0;
      ASSERT_EQ(read_fen(p, c.fen, &stop), 1) << c.fen;
      std::string expected;
      int64_t total = 0;
      MoveEntry buffer[MAX_MOVES];
      MoveList list;
      init_move_list(list, buffer, p);
      generate_all(list);
      for (const MoveEntry* e = list.begin; e != list.end; ++e) {
        char text[6];
        move_to_text(text, e->move, p, n.notation);
        make_move(p, e->move);
        const int64_t leaves = plain_leaves(p, c.depth - 1);
        unmake_move(p);
        expected += std::string(text, text[4] == ' ' ? 4 : 5) + ": " + std::to_string(leaves) + "\n";
        total += leaves;
      }
      ASSERT_EQ(total, c.total) << c.fen;
      expected += "\nNodes searched: " + std::to_string(c.total) + "\n";

      const std::string setup = std::string("uci\nsetoption name FEN_Export value ") + n.option +
                                "\nposition fen " + c.fen + "\n";
      const ChildProcess before = run(setup + "print\nquit\n");
      const ChildProcess child =
          run(setup + "go perft " + std::to_string(c.depth) + "\nprint\nisready\nquit\n");
      ASSERT_TRUE(child.exited);
      EXPECT_EQ(child.exit_status, 0);
      const std::string after_uciok = child.output.substr(child.output.find("uciok\n") + 6);
      EXPECT_EQ(after_uciok.substr(0, expected.size()), expected) << c.fen << " " << n.option;
      EXPECT_EQ(child.output.find("bestmove"), std::string::npos);
      EXPECT_EQ(printed_fens(child.output), printed_fens(before.output)) << c.fen;
      EXPECT_EQ(count_of(child.output, "readyok\n"), 1u);
    }
  }
  // The castling moves as each notation writes them.
  const ChildProcess standard = run("uci\nposition fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\ngo perft 1\nquit\n");
  EXPECT_NE(standard.output.find("\ne1g1: 1\ne1c1: 1\n"), std::string::npos) << standard.output;
  const ChildProcess shredder = run(
      "uci\nsetoption name FEN_Export value Shredder\nposition fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n"
      "go perft 1\nquit\n");
  EXPECT_NE(shredder.output.find("\ne1h1: 1\ne1a1: 1\n"), std::string::npos) << shredder.output;
  const ChildProcess chess960 = run(
      "uci\nsetoption name UCI_Chess960 value true\nposition fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\n"
      "go perft 1\nquit\n");
  EXPECT_NE(chess960.output.find("\ne1h1: 1\ne1a1: 1\n"), std::string::npos) << chess960.output;
}

// Depths outside 1 to 20 are ignored, "go perft" during a search too (only
// the search answers), and a search after it works as before.
TEST_P(EndToEnd, GoPerftOnlyWhileIdleAndWithinItsDepths) {
  const ChildProcess refused =
      run("uci\nposition startpos\ngo perft\ngo perft 0\ngo perft -2\ngo perft 21\nisready\n"
          "go perft 1\ngo depth 2\nquit\n");
  EXPECT_EQ(refused.exit_status, 0);
  const std::string after = refused.output.substr(refused.output.find("uciok\n") + 6);
  EXPECT_EQ(after.rfind("readyok\na2a3: 1\n", 0), 0u) << after;
  EXPECT_EQ(count_of(after, "Nodes searched: "), 1u);
  EXPECT_NE(after.find("\nNodes searched: 20\n"), std::string::npos);
  EXPECT_EQ(count_of(after, "bestmove "), 1u);

  ChildProcess child;
  ASSERT_TRUE(start_process(child, program()));
  write_input(child, "uci\nposition startpos\ngo infinite\n");
  ASSERT_TRUE(read_until(child, "info", TIMEOUT_MS));
  write_input(child, "go perft 2\nisready\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS));
  write_input(child, "stop\n");
  ASSERT_TRUE(read_until(child, "bestmove ", TIMEOUT_MS));
  write_input(child, "quit\n");
  ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
  EXPECT_EQ(child.output.find("Nodes searched"), std::string::npos);
  EXPECT_EQ(count_of(child.output, "bestmove "), 1u);
}

// A long count reads its input as a search does: "isready" is answered at
// once, "stop" ends it without a total, a "go" sent during it is not run;
// "quit" lets the count finish and exits after its total, or after "stop".
TEST_P(EndToEnd, GoPerftAnswersAndStopsWhileCounting) {
  ChildProcess child;
  ASSERT_TRUE(start_process(child, program()));
  write_input(child, "uci\nposition startpos\ngo perft 12\n");
  ASSERT_TRUE(read_until(child, "uciok\n", TIMEOUT_MS));
  write_input(child, "isready\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS));
  write_input(child, "go depth 1\nstop\nisready\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS));
  EXPECT_EQ(child.output.find("Nodes searched"), std::string::npos) << child.output;
  EXPECT_EQ(child.output.find("bestmove"), std::string::npos) << child.output;
  // The engine is idle again: a new count runs to its total.
  write_input(child, "go perft 2\n");
  ASSERT_TRUE(read_until(child, "Nodes searched: 400\n", TIMEOUT_MS));
  write_input(child, "go perft 5\nquit\nisready\n");
  ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(count_of(child.output, "Nodes searched"), 2u);
  const std::string last = child.output.substr(child.output.find("Nodes searched: 400\n") + 20);
  EXPECT_EQ(count_of(last, ": "), 21u) << last;
  EXPECT_NE(last.find("\n\nNodes searched: 4865609\n"), std::string::npos) << last;

  ChildProcess stopped;
  ASSERT_TRUE(start_process(stopped, program()));
  write_input(stopped, "uci\nposition startpos\ngo perft 12\nquit\n");
  ASSERT_TRUE(read_until(stopped, "uciok\n", TIMEOUT_MS));
  write_input(stopped, "isready\n");
  ASSERT_TRUE(read_until(stopped, "readyok\n", TIMEOUT_MS));
  write_input(stopped, "stop\n");
  ASSERT_TRUE(wait_exit(stopped, TIMEOUT_MS));
  EXPECT_EQ(stopped.exit_status, 0);
  EXPECT_EQ(stopped.output.find("Nodes searched"), std::string::npos) << stopped.output;
}

// What perft-debugging scripts pipe in: the count below every root move and
// the total are printed before "quit" ends the process.
TEST_P(EndToEnd, GoPerftFinishesBeforeQuit) {
  const ChildProcess child = run(
      "uci\nposition fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1\n"
      "go perft 4\nquit\n");
  EXPECT_EQ(child.exit_status, 0);
  const std::string after = child.output.substr(child.output.find("uciok\n") + 6);
  EXPECT_EQ(count_of(after, ": "), 49u) << after;
  EXPECT_EQ(after.substr(after.size() - 26), "\n\nNodes searched: 4085603\n") << after;
}

// Input polling: these need the search to answer "bestmove".
TEST_P(EndToEnd, EndOfInputEndsAnInfiniteSearch) {
  ChildProcess child;
  ASSERT_TRUE(start_process(child, program()));
  write_input(child, "uci\nposition startpos\ngo infinite\n");
  ASSERT_TRUE(read_until(child, "uciok\n", TIMEOUT_MS));
  close_input(child);
  ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(count_of(child.output, "bestmove "), 1u);
}

TEST_P(EndToEnd, PartialAndJoinedLinesDuringASearch) {
  ChildProcess child;
  ASSERT_TRUE(start_process(child, program()));
  write_input(child, "uci\nposition startpos\ngo infinite\nisre");
  ASSERT_TRUE(read_until(child, "uciok\n", TIMEOUT_MS));
  // The search goes on while half a line waits for its line feed.
  ASSERT_TRUE(read_until(child, "info", TIMEOUT_MS));
  write_input(child, "ady\n");
  ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS));
  EXPECT_EQ(child.output.find("bestmove"), std::string::npos);
  // Two lines at once: "stop" ends the search, the second is run after it.
  write_input(child, "stop\nisready\n");
  ASSERT_TRUE(read_until(child, "bestmove ", TIMEOUT_MS));
  const size_t answer = child.output.find("bestmove ");
  EXPECT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS, answer));
  write_input(child, "quit\n");
  ASSERT_TRUE(wait_exit(child, TIMEOUT_MS));
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_EQ(count_of(child.output, "readyok\n"), 2u);
  EXPECT_EQ(count_of(child.output, "bestmove "), 1u);
}

INSTANTIATE_TEST_SUITE_P(Programs, EndToEnd, ::testing::Values(VELMOR64_PATH, VELMOR32_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "velmor64" : "velmor32");
                         });

// velmor32 cannot address 8 GB: it announces 2 GB, the largest table it can
// have, and takes any larger size up to 8192 as that one, without an error.
class EndToEnd32 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!*VELMOR32_PATH) GTEST_SKIP() << "velmor32 is not built";
  }
};

TEST_F(EndToEnd32, LargerHashSizesAreTakenAsTheLargest) {
  for (const char* size : {"4096", "8192", "2049"}) {
    const ChildProcess child = run_process(
        VELMOR32_PATH, {},
        std::string("uci\nsetoption name Hash value ") + size +
            "\nposition startpos moves e2e4\ngo depth 3\nisready\nquit\n",
        TIMEOUT_MS);
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(child.output.find(TABLE_ERROR), std::string::npos) << size;
    EXPECT_EQ(child.output.compare(0, strlen(IDENTIFICATION32), IDENTIFICATION32), 0);
    EXPECT_EQ(count_of(child.output, "bestmove "), 1u);
    EXPECT_EQ(count_of(child.output, "readyok\n"), 1u);
  }
}

// Helpers whose tables cannot be had are named in an info string: the
// program never searches on fewer threads than set without saying so. The
// address space is cut for the program alone (a sanitized program needs far
// more of it than any limit here leaves).
TEST(EndToEndThreads, FewerThreadsThanSetAreSaid) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized program cannot start in a small address space";
#endif
  const ChildProcess child = run_process(
      "/bin/sh", {"-c", std::string("ulimit -v 900000 && exec ") + VELMOR64_PATH},
      "uci\nsetoption name Hash value 1\nsetoption name Threads value 256\n"
      "position startpos\ngo depth 4\nisready\nquit\n",
      TIMEOUT_MS);
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_NE(child.output.find("info string Threads 256: only "), std::string::npos) << child.output;
  EXPECT_EQ(count_of(child.output, "bestmove "), 1u);
}

}  // namespace
