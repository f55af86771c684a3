// The diagnostics: board diagram, perft and divide output, the perft suite
// with broken input, the verification runs and the move listing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/bitboard.h"
#include "core/fen.h"
#include "core/position.h"
#include "process.h"
#include "tools/board.h"
#include "tools/suite.h"
#include "tools/verify.h"

// Whether this build runs under AddressSanitizer or ThreadSanitizer (the
// programs under test are built the same way).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED_BUILD = true;
#else
constexpr bool SANITIZED_BUILD = false;
#endif

namespace {

const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char START_LINE[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1;D1 20;D2 400;D3 8902";
const int TIMEOUT_MS = 60000;

Position& load(const char* fen) {
  static Position p;
  int stop = 0;
  EXPECT_EQ(read_fen(p, fen, &stop), 1) << fen;
  return p;
}

// What a function writing to a stream produces.
template <typename Writer>
std::string captured(Writer write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  write(stream);
  fclose(stream);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

std::vector<std::string> programs() {
  std::vector<std::string> paths = {VELMOR64_PATH};
  if (std::string(VELMOR32_PATH) != "") paths.push_back(VELMOR32_PATH);
  return paths;
}

// Runs a mode to its end; its exit status must be `status`.
ChildProcess run(const std::string& program, const std::vector<std::string>& arguments,
                 int status = 0) {
  ChildProcess child = run_process(program, arguments, "", TIMEOUT_MS);
  EXPECT_TRUE(child.exited) << program;
  EXPECT_EQ(child.exit_status, status) << program << " " << (arguments.empty() ? "" : arguments[0])
                                       << (arguments.size() > 1 ? " " + arguments[1] : "");
  return child;
}

// A directory of its own under the working directory for each test.
class ToolFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "velmor_tools_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* entry = readdir(d))
        if (entry->d_name[0] != '.') unlink((dir_ + "/" + entry->d_name).c_str());
      closedir(d);
    }
    rmdir(dir_.c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
};

TEST(BoardDiagram, StartPosition) {
  const std::string text = captured([](FILE* s) { print_board(s, load(START_FEN)); });
  EXPECT_EQ(text,
            "\n   FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n\n"
            "     *------------------------*\n"
            "   8 |[r][n][b][q][k][b][n][r]|  Move #1 (white)\n"
            "   7 |[p][p][p][p][p][p][p][p]|\n"
            "   6 |   :::   :::   :::   :::|  En passant: -\n"
            "   5 |:::   :::   :::   :::   |  Castling  : e1h1 e1a1 e8h8 e8a8 \n"
            "   4 |   :::   :::   :::   :::|  HM Clock  : 0\n"
            "   3 |:::   :::   :::   :::   |  Kings     : e1 e8\n"
            "   2 |<P><P><P><P><P><P><P><P>|  Material  : 4040 : 4040\n"
            "   1 |<R><N><B><Q><K><B><N><R>|  PoSq      : 120 : 120\n"
            "     *------------------------*\n"
            "       a  b  c  d  e  f  g  h \n");
}

TEST(BoardDiagram, SideColumnAndChess960Castling) {
  const std::string text = captured([](FILE* s) {
    print_board(s, load("rk4r1/8/8/3pP3/8/8/8/RK5R b HAg d6 7 31"));
  });
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[1], "   FEN: rk4r1/8/8/3pP3/8/8/8/RK5R b AHg - 7 31");
  EXPECT_EQ(lines[4].substr(31), "  Move #31 (black)");
  EXPECT_EQ(lines[7].substr(31), "  Castling  : b1h1 b1a1 b8g8 ");
  EXPECT_EQ(lines[8].substr(31), "  HM Clock  : 7");
  EXPECT_EQ(lines[9].substr(31), "  Kings     : b1 b8");
  for (int i = 4; i < 12; i++) EXPECT_EQ(lines[i][30], '|') << lines[i];

  const std::string none = captured([](FILE* s) { print_board(s, load("4k3/8/8/8/8/8/8/4K3 w - - 0 1")); });
  EXPECT_EQ(lines_of(none)[7], "   5 |:::   :::   :::   :::   |  Castling  : ");
}

TEST(PerftMode, TablesAndRefusals) {
  for (const std::string& program : programs()) {
    ChildProcess perft = run(program, {"perft", "3", START_FEN});
    const std::string& out = perft.output;
    EXPECT_NE(out.find("   e2e4 ("), std::string::npos);
    EXPECT_NE(out.find(" D       All       Qsc       Cap       Pmt       0-0       E.P       Chk\n\n"
                       " 1        20        20         0         0         0         0         0\n"
                       " 2       400       400         0         0         0         0         0\n"
                       " 3      8902      8868        34         0         0         0         0\n"
                       "\n\n D MoveGen (ms) SetMove (ms)   Total (ms)  MMPS (MGen) MMPS (Total)\n\n 3 "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(out.find("inf"), std::string::npos);
    // The report ends with its total, after the closing rule.
    const std::string rule(78, '=');
    EXPECT_EQ(out.substr(out.rfind(rule)), rule + "\n\nNodes searched: 8902\n");
    EXPECT_EQ(perft.error, "");

    EXPECT_EQ(run(program, {"perft", "21", START_FEN}, 1).output, "ERROR\n");
    EXPECT_EQ(run(program, {"divide", "21", START_FEN}, 1).output, "ERROR\n");
    ChildProcess refused = run(program, {"perft", "3", "8/8/8/8/8/8/8/8 w - - 0 1"}, 1);
    EXPECT_EQ(refused.output, "ERROR\n");
    EXPECT_EQ(refused.error, "FEN refused: white has no king\n");

    // Depth 0 counts nothing: the tables have no rows and the speeds no value.
    const std::string empty = run(program, {"perft", "0", START_FEN}).output;
    EXPECT_NE(empty.find("Chk\n\n\n\n D MoveGen"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\n 0            0            0            0         -         -\n"),
              std::string::npos)
        << empty;
    EXPECT_EQ(empty.find("e2e4"), std::string::npos);
    EXPECT_EQ(empty.substr(empty.rfind(rule)), rule + "\n\nNodes searched: 1\n");
  }
}

// A depth that is not a whole number is still read as numbers are (its
// sign and digits up to the first other byte), said on standard error, and
// the exit status is 2; a whole number with its sign is fine.
TEST(PerftMode, DepthsThatAreNotWholeNumbers) {
  const struct {
    const char* depth;
    int read_as;
    const char* note;  // "" for a whole number
  } cases[] = {
      {"abc", 0, "depth 'abc' read as 0\n"},   {" 3", 0, "depth ' 3' read as 0\n"},
      {"5x", 5, "depth '5x' read as 5\n"},     {"3.5", 3, "depth '3.5' read as 3\n"},
      {"", 0, "depth '' read as 0\n"},         {"+2", 2, ""},
      {"-1", -1, ""},                          {"2", 2, ""},
  };
  const char* const counts[] = {"1", "20", "400", "8902", "197281", "4865609"};
  for (const std::string& program : programs()) {
    for (const auto& c : cases) {
      const ChildProcess child = run(program, {"perft", c.depth, START_FEN}, *c.note ? 2 : 0);
      EXPECT_EQ(child.error, c.note) << c.depth;
      const int depth = c.read_as > 0 ? c.read_as : 0;
      EXPECT_NE(child.output.find(std::string("\nNodes searched: ") + counts[depth] + "\n"),
                std::string::npos)
          << c.depth << "\n" << child.output;
    }
    // THREADS and HASH_MB are numbers of the same kind; a refused FEN with
    // a loose depth keeps status 2, the fault of the call itself.
    ChildProcess threads = run(program, {"perft", "2", START_FEN, "2t", "x"}, 2);
    EXPECT_EQ(threads.error, "threads '2t' read as 2\nhash_mb 'x' read as 0\n");
    ChildProcess both = run(program, {"divide", "2x", "8/8 w - - 0 1"}, 2);
    EXPECT_EQ(both.output, "ERROR\n");
    EXPECT_EQ(both.error, "depth '2x' read as 2\nFEN refused: white has no king\n");
  }
}

// Each root move's report is a perft of one ply less; their last rows add up
// to the count of the whole depth. The reports are followed by one
// "move: count" line per root move and the total.
TEST(PerftMode, DivideReportsPerRootMove) {
  const std::string out =
      run(VELMOR64_PATH, {"divide", "3", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"}).output;
  EXPECT_EQ(out.rfind("a1a8 \n\n\n\n   FEN: R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 1\n", 0), 0u);
  EXPECT_NE(out.find("e1g1 \n\n\n\n   FEN: r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 1\n"), std::string::npos);
  int64_t total = 0;
  int reports = 0;
  std::vector<long long> report_counts;
  for (const std::string& line : lines_of(out)) {
    long long all = 0, kinds[6];
    if (sscanf(line.c_str(), " 2 %lld %lld %lld %lld %lld %lld %lld", &all, &kinds[0], &kinds[1],
               &kinds[2], &kinds[3], &kinds[4], &kinds[5]) == 7) {
      total += all;
      reports++;
      report_counts.push_back(all);
    }
  }
  EXPECT_EQ(reports, 26);
  EXPECT_EQ(total, 13744);
  // The list: the moves in the reports' order, each with its report's count.
  const std::string rule(78, '=');
  const std::string list = out.substr(out.rfind(rule) + rule.size() + 1);
  const std::vector<std::string> lines = lines_of(list);
  ASSERT_EQ(lines.size(), 26u + 3u) << list;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "a1a8: " + std::to_string(report_counts[0]));
  for (int i = 0; i < 26; i++) {
    const size_t colon = lines[1 + i].find(": ");
    ASSERT_NE(colon, std::string::npos) << lines[1 + i];
    EXPECT_EQ(atoll(lines[1 + i].c_str() + colon + 2), report_counts[i]) << lines[1 + i];
  }
  EXPECT_NE(list.find("\ne1g1: "), std::string::npos);
  EXPECT_EQ(lines[27], "");
  EXPECT_EQ(lines[28], "Nodes searched: 13744");

  const std::string shallow = run(VELMOR64_PATH, {"divide", "1", START_FEN}).output;
  EXPECT_EQ(occurrences(shallow, "MoveGen (ms)"), 20u);
  EXPECT_EQ(occurrences(shallow, "\n 1 "), 0u);
  const std::string shallow_list = shallow.substr(shallow.rfind(rule));
  EXPECT_EQ(occurrences(shallow_list, ": 1\n"), 20u) << shallow_list;
  EXPECT_NE(shallow_list.find("\n\na2a3: 1\n"), std::string::npos);
  EXPECT_NE(shallow_list.find("\ng1h3: 1\n\nNodes searched: 20\n"), std::string::npos);
}

// A mode's output with the times taken out: the root lines' "(N ms)" and
// the speed line.
std::string without_times(const std::string& text) {
  std::string out;
  for (const std::string& line : lines_of(text)) {
    long long d, g, s, t;
    if (sscanf(line.c_str(), " %lld %lld %lld %lld", &d, &g, &s, &t) == 4 &&
        line.find_first_of(".-", 1) != std::string::npos)
      continue;
    const size_t open = line.rfind('(');
    out += (open != std::string::npos && line.size() > 4 && line.compare(line.size() - 4, 4, " ms)") == 0)
               ? line.substr(0, open) + "(ms)"
               : line;
    out += "\n";
  }
  return out;
}

// THREADS and HASH_MB after the perft, divide and perftsuite arguments
// change only the times: the rest of the output is the plain walk's, byte
// for byte, on both programs (velmor32 runs its threads statically linked
// too). Out-of-range values are clamped, and a table the memory limit
// refuses is made smaller or left out.
TEST_F(ToolFiles, ThreadsAndTableChangeOnlyTheTimes) {
  const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const char* const chess960 = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
  const std::vector<std::vector<std::string>> extras = {
      {"4", "16"}, {"3"}, {"1", "8"}, {"0"}, {"-3", "-1"}, {"100000", "0"}, {"2", "999999999"}, {"x", "y"}};
  // Arguments that are not whole numbers make the exit status 2.
  const auto status_of = [](const std::vector<std::string>& extra) { return extra[0] == "x" ? 2 : 0; };
  const std::string input = write("suite.epd", std::string(START_LINE) + "\n" + chess960 +
                                                   ";D1 21;D2 528;D3 12189\n");
  for (const std::string& program : programs()) {
    const std::string perft = without_times(run(program, {"perft", "4", kiwipete}).output);
    const std::string divide = without_times(run(program, {"divide", "3", chess960}).output);
    run(program, {"perftsuite", input, path("plain.txt")});
    const std::string suite = without_times(read("plain.txt"));
    ASSERT_NE(perft.find(" 4   4085603"), std::string::npos) << perft;
    for (const std::vector<std::string>& extra : extras) {
      std::vector<std::string> args = {"perft", "4", kiwipete};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(without_times(run(program, args, status_of(extra)).output), perft) << program << " " << extra[0];
      args = {"divide", "3", chess960};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(without_times(run(program, args, status_of(extra)).output), divide) << program << " " << extra[0];
      args = {"perftsuite", input, path("threads.txt")};
      args.insert(args.end(), extra.begin(), extra.end());
      const std::string out = run(program, args, status_of(extra)).output;
      EXPECT_EQ(occurrences(out, ": OK\n"), 2u) << program << " " << extra[0];
      EXPECT_EQ(without_times(read("threads.txt")), suite) << program << " " << extra[0];
    }
    // Under a limit of 400 MB of address space the largest table is out of
    // reach: a smaller one is taken, said on standard error. (A sanitizer
    // build cannot start under such a limit: its shadow memory alone is
    // larger.)
    if (SANITIZED_BUILD) continue;
    ChildProcess limited = run("/bin/sh", {"-c", "ulimit -v 400000 && exec \"$0\" perft 4 \"$1\" 4 8192",
                                           program, kiwipete});
    EXPECT_EQ(without_times(limited.output), perft) << program << "\n" << limited.error;
    EXPECT_NE(limited.error.find("could not be had"), std::string::npos) << limited.error;
  }
}

// VELMOR_FORCE_CODE runs each code path on both programs (this processor
// has them all where it has BMI2) and says so on standard error; every path
// counts and searches alike: the perft and divide reports, the threaded
// walk with a table, and the bench total.
TEST(ForcedCodePath, EveryPathCountsAndSearchesAlike) {
  const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  const char* const chess960 = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
  const std::string perft = without_times(run(VELMOR64_PATH, {"perft", "4", kiwipete}).output);
  const std::string divide = without_times(run(VELMOR64_PATH, {"divide", "3", chess960}).output);
  const std::string bench = run(VELMOR64_PATH, {"bench", "6"}).output;
  const size_t from = bench.find("Total nodes:");
  const std::string total = bench.substr(from, bench.find("Time ms") - from);
  for (const char* kind : {"pext", "popcnt", "portable", "unknown"}) {
    for (const std::string& program : programs()) {
      SCOPED_TRACE(program + " " + kind);
      setenv("VELMOR_FORCE_CODE", kind, 1);
      const ChildProcess p = run(program, {"perft", "4", kiwipete});
      const ChildProcess threaded = run(program, {"perft", "4", kiwipete, "3", "8"});
      const ChildProcess d = run(program, {"divide", "3", chess960});
      const ChildProcess b = run(program, {"bench", "6"});
      unsetenv("VELMOR_FORCE_CODE");
      if (std::string(kind) == "unknown") {
        EXPECT_EQ(p.error, "");
      } else if (cpu_has_bmi2()) {
        EXPECT_EQ(p.error, std::string("code path: ") + kind + "\n");
      }
      EXPECT_EQ(without_times(p.output), perft);
      EXPECT_EQ(without_times(threaded.output), perft);
      EXPECT_EQ(without_times(d.output), divide);
      EXPECT_NE(b.output.find(total), std::string::npos) << b.output;
    }
  }
}

TEST(SuiteReader, LinesAndLimits) {
  const std::string long_fen(95, '8');
  std::string many_fields = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
  for (int d = 1; d <= 21; d++) many_fields += ";D" + std::to_string(d % 10) + " 5";
  std::string twenty_fields = "4k3/8/8/8/8/8/8/4K3 w - - 0 1";
  for (int d = 1; d <= 20; d++) twenty_fields += ";D" + std::to_string(d % 10) + " " + std::to_string(d);
  const struct {
    std::string text;
    std::vector<int> results;  // per call until the end of the file
    std::vector<int64_t> first_counts;
  } cases[] = {
      {"", {SUITE_END}, {}},
      {std::string(START_LINE) + "\n", {SUITE_LINE, SUITE_END}, {20, 400, 8902}},
      {std::string(START_LINE) + "\r\n", {SUITE_LINE, SUITE_END}, {20, 400, 8902}},
      {std::string(START_LINE), {SUITE_LINE, SUITE_END}, {20, 400, 8902}},  // no final line feed
      {"x;D7 3195901860\n", {SUITE_LINE, SUITE_END}, {3195901860}},
      {twenty_fields + "\n", {SUITE_LINE, SUITE_END},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"\n" + std::string(START_LINE) + "\n", {SUITE_BROKEN, SUITE_LINE, SUITE_END}, {}},
      {"\r\n\n", {SUITE_BROKEN, SUITE_BROKEN, SUITE_END}, {}},
      {long_fen + ";D1 5\n" + START_LINE + "\n", {SUITE_BROKEN, SUITE_LINE, SUITE_END}, {}},
      {many_fields + "\n" + START_LINE + "\n", {SUITE_BROKEN, SUITE_LINE, SUITE_END}, {}},
      {"no separator at all\n" + std::string(START_LINE) + "\n", {SUITE_BROKEN, SUITE_LINE, SUITE_END}, {}},
      {"fen;D1 2x0\nfen;D1 20 5\nfen;D1 -5\n", {SUITE_BROKEN, SUITE_BROKEN, SUITE_BROKEN, SUITE_END}, {}},
      // Suite files as they are shared: blanks and carriage returns before
      // each ";" and at the line's end, labels of two digits, tabs.
      {"fen ;D1 20 ;D2 400 ;D3 8902 \r\n", {SUITE_LINE, SUITE_END}, {20, 400, 8902}},
      {"fen;D1 20\r\r\n", {SUITE_LINE, SUITE_END}, {20}},
      {"fen\t;D1\t20\t;\tD2  400\t\n", {SUITE_LINE, SUITE_END}, {20, 400}},
      {"fen;D9 1;D10 2;D11 3;D20 4\n", {SUITE_LINE, SUITE_END}, {1, 2, 3, 4}},
      {"fen;D100 5\n", {SUITE_BROKEN, SUITE_END}, {}},  // three bytes skipped: "0 5" is no count
      {"fen;xyz20\n", {SUITE_LINE, SUITE_END}, {20}},   // the plain format's any three bytes
      {"fen;D1 20;   \n", {SUITE_BROKEN, SUITE_END}, {}},
      {std::string(5000, '8') + "\n" + START_LINE, {SUITE_BROKEN, SUITE_LINE, SUITE_END}, {}},
      {"fen;D1 99999999999999999999\n", {SUITE_BROKEN, SUITE_END}, {}},
      {"fen;D1 20;\nfen;D1 \nfen;D", {SUITE_BROKEN, SUITE_BROKEN, SUITE_BROKEN, SUITE_END}, {}},
      {"rnbqkbnr/pppp", {SUITE_BROKEN, SUITE_END}, {}},  // cut off inside the FEN
  };
  for (const auto& c : cases) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    fwrite(c.text.data(), 1, c.text.size(), file);
    rewind(file);
    char fen[SUITE_FEN_SIZE];
    int64_t expected[SUITE_MAX_FIELDS];
    for (size_t call = 0; call < c.results.size(); call++) {
      int count = -1;
      const char* reason = nullptr;
      const int result = read_suite_line(file, fen, &count, expected, &reason);
      ASSERT_EQ(result, c.results[call]) << '"' << c.text << "\" call " << call;
      if (result == SUITE_BROKEN) {
        EXPECT_NE(reason, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_STREQ(fen, "");
      }
      if (call == 0 && result == SUITE_LINE) {
        EXPECT_EQ(std::vector<int64_t>(expected, expected + count), c.first_counts) << c.text;
        EXPECT_EQ(std::string(fen), c.text.substr(0, c.text.find(';')));  // blanks kept
      }
    }
    fclose(file);
  }
}

// Broken lines and refused FENs fail their own test case with a reason, and
// the suite goes on; a failed case names its depths on the console, the
// console ends with the totals, and the exit status is 1.
TEST_F(ToolFiles, SuiteReportsEveryCase) {
  const std::string input = write(
      "suite.epd",
      std::string(START_LINE) + "\n" +
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1;D1 20;D2 400;D3 8903\n" +
          std::string(START_LINE) + "\r\n" + std::string(100, '8') + ";D1 1\n" +
          "8/8/8/8/8/8/8/8 w - - 0 1;D1 0\n" + "\n" + "4k3/8/8/8/8/8/8/4K3 w - - 0 1;D1 5;D2 25");
  for (const std::string& program : programs()) {
    ChildProcess child = run(program, {"perftsuite", input, path("report.txt")}, 1);
    const std::string& out = child.output;
    EXPECT_EQ(out.rfind("\nPerft Test Suite:\n\nInput File : " + input + "\nOutput File: " +
                            path("report.txt") + "\n\n",
                        0),
              0u)
        << out;
    const char* verdicts[] = {"OK", "FAILURE", "OK", "FAILURE", "FAILURE", "FAILURE", "OK"};
    for (int n = 1; n <= 7; n++)
      EXPECT_NE(out.find("   Test Case " + std::to_string(n) + ": " + verdicts[n - 1]),
                std::string::npos)
          << program << " case " << n << "\n"
          << out;
    EXPECT_EQ(out.find("Test Case 8"), std::string::npos);
    EXPECT_NE(out.find("   Test Case 1 (Depth: 3):\n\n   0:           20\n   1:          400\n"
                       "   2:         8902\n\n"),
              std::string::npos);
    // The failed depth, after the verdict line; the depths that agree are
    // not repeated.
    EXPECT_NE(out.find("\n   Test Case 2: FAILURE\n   D3: Expected:         8903 Actual:         8902\n" +
                       std::string(" ") + std::string(58, '=') + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   Test Case 5: FAILURE (FEN rejected: white has no king)\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 20), "\n3 passed, 4 failed\n");

    const std::string report = read("report.txt");
    EXPECT_NE(report.find("   D2: Expected:          400 Actual:          400\n"
                          "   D3: Expected:         8903 Actual:         8902\n\n   FAILURE\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n   Test Case 4\n\n   FAILURE: FEN too long"), std::string::npos) << report;
    EXPECT_NE(report.find("\n   Test Case 5\n\n   FAILURE: FEN rejected: white has no king"),
              std::string::npos);
    EXPECT_NE(report.find("\n   Test Case 6\n\n   FAILURE: empty line"), std::string::npos);
    // The suite's tables: one blank line between the move and the speed table.
    EXPECT_NE(report.find("\n 3      8902      8868        34         0         0         0         0\n"
                          "\n D MoveGen (ms)"),
              std::string::npos);
    EXPECT_EQ(occurrences(report, "   e2e4 ("), 3u);
  }
}

// The layouts suite files come in, on a small fixture: the plain one, blanks
// before each ";" (as the widely shared files have them), CR LF line ends,
// FENs of four fields, two-digit depth labels. A wrong count still fails in
// every layout.
TEST_F(ToolFiles, SuiteLayoutsAsPeopleHaveThem) {
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
  const std::string input = write(
      "layouts.epd",
      std::string(START_LINE) + "\n" +                                                 // plain
          START_FEN + " ;D1 20 ;D2 400 ;D3 8902\n" +                                   // blanks
          START_FEN + " ;D1 20 ;D2 400 ;D3 8902 \r\n" +                                // CR LF
          kiwipete + " ;D1 48 ;D2 2039\r\n" +                                          // 4 fields
          kiwipete + ";D1 48;D2 2039\n" +                                              // 4, plain
          "8/8/8/8/8/8/8/K1k5 w - - 0 1 ;D1 1 ;D2 3 ;D3 12 ;D4 65 ;D5 288 ;D6 1698 ;D7 9232 ;"
          "D8 59626 ;D9 343889 ;D10 2297974\n" +                                       // D10
          START_FEN + " ;D1 20 ;D2 401\r\n");                                          // wrong
  for (const std::string& program : programs()) {
    const std::string out = run(program, {"perftsuite", input, path("out.txt")}, 1).output;
    const char* verdicts[] = {"OK", "OK", "OK", "OK", "OK", "OK", "FAILURE"};
    for (int n = 1; n <= 7; n++)
      EXPECT_NE(out.find("\n   Test Case " + std::to_string(n) + ": " + verdicts[n - 1] + "\n"),
                std::string::npos)
          << program << " case " << n << "\n" << out;
    EXPECT_NE(out.find("   Test Case 6 (Depth: 10):"), std::string::npos);
    EXPECT_NE(out.find("   9:      2297974\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   Test Case 7: FAILURE\n   D2: Expected:          401 Actual:          400\n"),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 20), "\n6 passed, 1 failed\n") << out;
  }
}

// A file that cannot be opened: its name on standard error, status 1.
TEST_F(ToolFiles, SuiteAndListingFileErrors) {
  for (const char* mode : {"perftsuite", "listmoves"}) {
    ChildProcess missing = run(VELMOR64_PATH, {mode, path("absent.epd"), path("out.txt")}, 1);
    EXPECT_EQ(missing.error, "Could not open file: " + path("absent.epd") + "\n");
    const std::string input = write("in.epd", std::string(START_LINE) + "\n");
    ChildProcess unwritable = run(VELMOR64_PATH, {mode, input, path("none/out.txt")}, 1);
    EXPECT_EQ(unwritable.error, "Could not open file: " + path("none/out.txt") + "\n");
  }
  for (const char* mode : {"escapes", "epcheck"}) {
    ChildProcess child = run(VELMOR64_PATH, {mode, "2", START_FEN, path("none/out.txt")}, 1);
    EXPECT_EQ(child.error, "Could not open file: " + path("none/out.txt") + "\n");
    EXPECT_EQ(child.output, "");
  }
  ChildProcess empty = run(VELMOR64_PATH, {"perftsuite", write("empty.epd", ""), path("e.txt")});
  EXPECT_EQ(empty.output, "\nPerft Test Suite:\n\nInput File : " + path("empty.epd") +
                              "\nOutput File: " + path("e.txt") + "\n\n\n0 passed, 0 failed\n");
  EXPECT_EQ(read("e.txt"), "");
}

// The shallow depths of the public file pass on both programs, in the plain
// layout and in the widely shared one (a blank before each ";", here with
// CR LF line ends).
TEST_F(ToolFiles, PublicFileShallowOnBothPrograms) {
  std::ifstream in(VELMOR_SOURCE_DIR "/tests/data/perft_public.epd");
  std::string plain;
  std::string shared;
  int cases = 0;
  for (std::string line; std::getline(in, line); cases++) {
    std::stringstream fields(line);
    std::string field;
    std::getline(fields, field, ';');
    plain += field;
    shared += field;
    for (int depth = 1; std::getline(fields, field, ';'); depth++) {
      if (depth > 1 && atoll(field.c_str() + 3) > 200000) break;
      plain += ";" + field;
      shared += " ;" + field;
    }
    plain += "\n";
    shared += "\r\n";
  }
  ASSERT_GT(cases, 0);
  const std::string total = "\n" + std::to_string(cases) + " passed, 0 failed\n";
  for (const std::string& input : {write("plain.epd", plain), write("shared.epd", shared)}) {
    for (const std::string& program : programs()) {
      const std::string out = run(program, {"perftsuite", input, path("out.txt")}).output;
      EXPECT_EQ(occurrences(out, ": OK\n"), (size_t)cases) << program << "\n" << out;
      EXPECT_EQ(occurrences(out, "FAILURE"), 0u) << program;
      EXPECT_EQ(out.substr(out.size() - total.size()), total) << program << " " << input;
    }
  }
}

// The two runs say on the console what they examined and wrote.
TEST_F(ToolFiles, VerificationRunsCountOnTheConsole) {
  for (const std::string& program : programs()) {
    ChildProcess escapes = run(program, {"escapes", "4", START_FEN, path("escapes.txt")});
    EXPECT_EQ(escapes.output, "escapes: 9323 positions examined, 12 in check, written to " +
                                  path("escapes.txt") + "\n");
    EXPECT_EQ(occurrences(read("escapes.txt"), "   FEN: "), 12u);
    ChildProcess ep = run(program, {"epcheck", "1", "8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1", path("ep.txt")});
    EXPECT_EQ(ep.output, "epcheck: 1 position examined, 1 double push beside an enemy pawn "
                         "(0 ep possible, 1 ep impossible), written to " + path("ep.txt") + "\n");
    ChildProcess none = run(program, {"epcheck", "2", START_FEN, path("ep.txt")});
    EXPECT_EQ(none.output, "epcheck: 21 positions examined, 0 double pushes beside an enemy pawn "
                           "(0 ep possible, 0 ep impossible), written to " + path("ep.txt") + "\n");
    EXPECT_EQ(read("ep.txt"), "");
    EXPECT_EQ(run(program, {"escapes", "21", START_FEN, path("e.txt")}, 1).output, "ERROR\n");
  }
}

TEST(Escapes, BlocksForPositionsInCheck) {
  // Depth 1 in check: one diagram, one line per evasion, the rule.
  Position& checked = load("4k3/8/8/8/8/8/8/r3K3 w - - 0 1");
  const std::string one = captured([&](FILE* f) { check_escapes(1, 0, checked, f); });
  const std::string board = captured([&](FILE* f) { print_board(f, checked); });
  EXPECT_EQ(one, board + "   e1d2 \n   e1e2 \n   e1f2 \n"
                 "\n================================================\n");

  Position& start = load(START_FEN);
  EXPECT_EQ(captured([&](FILE* f) { check_escapes(2, 0, start, f); }), "");
  // Within three plies of the start twelve positions are in check.
  const std::string deep = captured([&](FILE* f) { check_escapes(4, 0, start, f); });
  EXPECT_EQ(occurrences(deep, "================================================"), 12u);
  EXPECT_EQ(occurrences(deep, "   FEN: "), 12u);

  // Mate: the diagram and the rule with nothing between.
  Position& mate = load("4k3/8/8/8/8/8/PPP5/1K2r3 w - - 0 1");
  const std::string mated = captured([&](FILE* f) { print_board(f, mate); });
  EXPECT_EQ(captured([&](FILE* f) { check_escapes(3, 0, mate, f); }),
            mated + "\n================================================\n");
}

TEST(EpCheck, DoublePushesBesideEnemyPawns) {
  const struct {
    const char* fen;
    const char* report;  // "" when nothing is reported
  } cases[] = {
      {START_FEN, ""},
      {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "\n e2e4  ep possible\n"},
      {"8/8/8/8/k2p3R/8/4P3/4K3 w - - 0 1", "\n e2e4  ep impossible\n"},
      {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "\n d7d5  ep possible\n"},
  };
  for (const auto& c : cases) {
    Position& p = load(c.fen);
    const std::string board = captured([&](FILE* f) { print_board(f, p); });
    const std::string out = captured([&](FILE* f) { check_ep_flags(1, 0, p, f); });
    EXPECT_EQ(out, *c.report ? board + c.report : "") << c.fen;
  }
  // Deeper plies are examined too: black's pushes beside e5 follow every
  // white move but e5e6, Bb5 (pins d7) and Qh5 (pins f7).
  Position& p = load("rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1");
  const std::string two = captured([&](FILE* f) { check_ep_flags(2, 0, p, f); });
  EXPECT_EQ(occurrences(two, "\n d7d5  ep possible\n"), 28u);
  EXPECT_EQ(occurrences(two, "\n f7f5  ep possible\n"), 28u);
  EXPECT_EQ(occurrences(two, "   FEN: "), 56u);
}

TEST_F(ToolFiles, MoveListing) {
  const std::string input =
      write("list.epd", std::string(START_LINE) + "\n" + "no fields here\n" +
                            "r3k3/1P6/1N6/8/8/8/8/R3K3 w Q - 0 1;D1 1\n");
  ChildProcess child = run(VELMOR64_PATH, {"listmoves", input, path("list.txt")}, 1);
  EXPECT_EQ(child.output, read("list.txt"));
  const std::string& out = child.output;
  // The legend heads the listing and names the special values.
  EXPECT_EQ(out.rfind(" Value: the move's ordering score", 0), 0u) << out;
  for (const char* value : {"32767 a queen promotion", "30 castling", "-32766, -32765, -32764",
                            " SEE: the static exchange value"})
    EXPECT_NE(out.substr(0, out.find("   FEN: ")).find(value), std::string::npos) << value;

  const char* start_moves[] = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                               "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                               "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  size_t at = out.find("   Test Case 1:\n\n");
  ASSERT_NE(at, std::string::npos) << out;
  for (int i = 0; i < 20; i++) {
    char prefix[32];
    snprintf(prefix, sizeof prefix, "\n%2d:   %s  Value = ", i + 1, start_moves[i]);
    const size_t next = out.find(prefix, at);
    ASSERT_NE(next, std::string::npos) << prefix;
    EXPECT_EQ(out.substr(out.find(" SEE = ", next), 12), " SEE =    0\n");
    at = next + 1;
  }
  EXPECT_NE(out.find("   Test Case 2:\n\n   FAILURE: "), std::string::npos);
  // Ordering scores: queen promotions first, castling 30, a capture by a
  // lower piece its value difference, other captures their exchange value,
  // under-promotions last.
  EXPECT_NE(out.find("b7a8q Value = 32767 SEE =  520\n"), std::string::npos) << out;
  EXPECT_NE(out.find("e1c1  Value =    30 SEE =    0\n"), std::string::npos);
  EXPECT_NE(out.find("b6a8  Value =   210 SEE =  520\n"), std::string::npos);
  EXPECT_NE(out.find("a1a8  Value =   520 SEE =  520\n"), std::string::npos);
  EXPECT_NE(out.find("b7a8n Value = -32766 SEE =  520\n"), std::string::npos);
}

}  // namespace
