// The programs built for other systems (scripts/build.sh --cross), run here
// under their emulators as their users run them: wine for Windows (64- and
// 32-bit), qemu-user for ARM Linux (whose aarch64 program is Android's too).
// Each must give the bench signature, the public perft suite's short part
// exactly, the pipe session of uci_session.h, the native program's answers
// byte for byte, and end cleanly however its input or output goes away. A
// build that is not there is skipped with the command that makes it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "uci_session.h"

namespace {

struct ForeignBuild {
  const char* name;      // the cross target
  const char* emulator;  // the command that runs its programs here
  const char* program;   // the program, below the source folder
  bool windows;
  bool wide;  // a 64-bit program
};

const ForeignBuild BUILDS[] = {
    {"windows-x86-64", "wine", "build-windows-x86-64/velmor64.exe", true, true},
    {"windows-x86", "wine", "build-windows-x86/velmor32.exe", true, false},
    {"linux-aarch64", "qemu-aarch64", "build-linux-aarch64/velmor64", false, true},
    {"linux-armhf", "qemu-arm", "build-linux-armhf/velmor32", false, false},
};

// Emulated programs start slowly (wine makes its prefix on the first run)
// and qemu runs several times slower than the machine: these bound hangs.
constexpr int RUN_MS = 300000;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool is_file(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

// The full path of a command found on PATH; empty when there is none.
std::string on_path(const std::string& command) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + command).c_str(), X_OK) == 0)
      return folder + "/" + command;
  return "";
}

// Wine keeps its Windows folders in a prefix of the test build's own,
// silent, without the installers of components the programs never use.
void set_wine_environment() {
  setenv("WINEPREFIX", VELMOR_WINE_PREFIX, 0);
  setenv("WINEDEBUG", "-all", 0);
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

void PrintTo(const ForeignBuild& build, std::ostream* out) { *out << build.name; }

class Foreign : public ::testing::TestWithParam<ForeignBuild> {
 protected:
  void SetUp() override {
    if (!*VELMOR_CROSS_DIR) GTEST_SKIP() << "the foreign programs are tested in the plain build";
    program_ = std::string(VELMOR_CROSS_DIR) + "/" + GetParam().program;
    if (!is_file(program_))
      GTEST_SKIP() << program_ << " is not built (bash scripts/build.sh --cross " << GetParam().name
                   << ")";
    emulator_ = on_path(GetParam().emulator);
    ASSERT_FALSE(emulator_.empty()) << GetParam().emulator << " is not installed";
    if (GetParam().windows) set_wine_environment();
  }

  // Starts the program with arguments under its emulator.
  bool start(ChildProcess& child, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> all = {program_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return start_process(child, emulator_, all);
  }

  ChildProcess run(const std::vector<std::string>& arguments, const std::string& input = "") {
    ChildProcess child;
    if (!start(child, arguments)) return child;
    write_input(child, input);
    close_input(child);
    wait_exit(child, RUN_MS);
    return child;
  }

  std::string program_;
  std::string emulator_;
};

TEST_P(Foreign, BenchSignature) {
  const ChildProcess child = run({"bench"});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_NE(child.output.find("\n13025655 nodes "), std::string::npos) << child.output;
}

// Every line of the public suite, to the depths whose counts stay below two
// million (the test suite's shallow part), through the perftsuite mode.
TEST_P(Foreign, PublicPerftSuiteShortPart) {
  std::ifstream in(std::string(VELMOR_SOURCE_DIR) + "/tests/data/perft_public.epd");
  const std::string suite = ::testing::TempDir() + "velmor_short_" + GetParam().name + ".epd";
  const std::string report = suite + ".out";
  std::ofstream out(suite);
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string field, kept;
    std::getline(fields, kept, ';');
    while (std::getline(fields, field, ';') && std::atoll(field.c_str() + 3) < 2000000)
      kept += ";" + field;
    out << kept << "\n";
    cases++;
  }
  out.close();
  ASSERT_GT(cases, 0);
  const ChildProcess child = run({"perftsuite", suite, report});
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(count_of(child.output, ": OK\n"), (size_t)cases) << child.output;
  EXPECT_EQ(count_of(child.output, "FAILURE"), 0u);
  std::remove(suite.c_str());
  std::remove(report.c_str());
}

// The code path a forced name gives on this processor: the named one where
// it has the instructions, else the best it has below it; ARM programs have
// the portable one only.
std::string expected_code_path(const std::string& forced, bool x86) {
  if (!x86 || forced == "portable") return "portable";
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const bool popcnt = __builtin_cpu_supports("popcnt");
  if (forced == "pext" && popcnt && __builtin_cpu_supports("bmi2")) return "pext";
  return popcnt ? "popcnt" : "portable";
#else
  return forced;
#endif
}

// The forced code paths (portable, popcnt, PEXT) count alike, each picked
// as on Linux.
TEST_P(Foreign, ForcedCodePathsCountAlike) {
  for (const char* path : {"portable", "popcnt", "pext"}) {
    setenv("VELMOR_FORCE_CODE", path, 1);
    const ChildProcess child = run({"perft", "4", START_FEN});
    unsetenv("VELMOR_FORCE_CODE");
    ASSERT_TRUE(child.exited);
    EXPECT_NE(child.output.find(" 4    197281 "), std::string::npos) << path << "\n" << child.output;
    EXPECT_NE(child.error.find("code path: " + expected_code_path(path, GetParam().windows) + "\n"),
              std::string::npos)
        << path << ": " << child.error;
  }
}

// A 32-bit program has the largest table it announces: 1024 MB on Windows
// (large-address-aware), 2048 MB on Linux.
class Foreign32 : public Foreign {};

TEST_P(Foreign32, LargestAnnouncedHashIsHad) {
  ChildProcess child;
  ASSERT_TRUE(start(child));
  write_input(child, "uci\n");
  ASSERT_TRUE(read_until(child, "uciok\n", RUN_MS));
  const std::string announced = "option name Hash type spin default 64 min 1 max ";
  const size_t at = child.output.find(announced);
  ASSERT_NE(at, std::string::npos);
  const int largest = std::atoi(child.output.c_str() + at + announced.size());
  EXPECT_EQ(largest, GetParam().windows ? 1024 : 2048);
  const size_t from = child.output.size();
  write_input(child, "setoption name Hash value " + std::to_string(largest) +
                         "\nisready\nposition startpos\ngo depth 6\n");
  EXPECT_TRUE(read_until(child, "bestmove ", RUN_MS, from));
  write_input(child, "quit\n");
  ASSERT_TRUE(wait_exit(child, RUN_MS));
  EXPECT_EQ(child.output.find("Could not initialise", from), std::string::npos) << child.output;
}

TEST_P(Foreign, PipeSession) {
  ChildProcess child;
  ASSERT_TRUE(start(child));
  SessionPipe pipe;
  pipe.send = [&](const std::string& text) { write_input(child, text); };
  pipe.wait_for = [&](const std::string& text, size_t from, int timeout_ms) {
    return read_until(child, text, timeout_ms, from);
  };
  pipe.output = [&]() { return child.output; };
  pipe.finish = [&](int timeout_ms) {
    close_input(child);
    return wait_exit(child, timeout_ms) ? child.exit_status : -1;
  };
  const SessionFigures figures = run_uci_session(pipe);
  std::printf("%s: %s\n", GetParam().name, describe_session(figures).c_str());
  EXPECT_TRUE(figures.failure.empty()) << describe_session(figures) << "\n" << child.output;
}

// What the session prints that no clock changes: the diagram, the
// evaluation table, a fixed-depth search's lines without their times, and a
// "go perft", in standard chess and Chess960; the native program's, word for
// word.
TEST_P(Foreign, SameAnswersAsTheNativeProgram) {
  // Each part is sent once the answer to the one before is complete: lines
  // that come during a search are taken by its poll, which runs no
  // "position" and no "go".
  const std::vector<std::string> parts = {
      "uci\nsetoption name UCI_Chess960 value true\n"
      "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9 moves g1h1\n"
      "print\neval\ngo depth 9\n",
      "setoption name UCI_Chess960 value false\nposition startpos moves e2e4 c7c5 g1f3\n"
      "print\ngo depth 10\n",
      "go perft 3\n"};
  const auto session = [&](ChildProcess& child) {
    for (const std::string& part : parts) {
      const size_t from = child.output.size();
      write_input(child, part + "isready\n");
      if (!read_until(child, "readyok\n", RUN_MS, from)) break;
      if (part.find("go depth") != std::string::npos && !read_until(child, "bestmove ", RUN_MS, from))
        break;
    }
    write_input(child, "quit\n");
    wait_exit(child, RUN_MS);
  };
  // Without what the clock decides: the times and speeds, the current-move
  // lines, and where "readyok" falls among a search's lines.
  const auto stable = [](const std::string& output) {
    std::stringstream lines(output);
    std::string line, kept;
    while (std::getline(lines, line)) {
      if (line.rfind("id ", 0) == 0 || line.rfind("option ", 0) == 0 ||
          line.rfind("info currmove", 0) == 0 || line == "readyok")
        continue;
      std::stringstream words(line);
      std::string word;
      while (words >> word) {
        if (word == "time" || word == "nps")
          words >> word;
        else
          kept += word + " ";
      }
      kept += "\n";
    }
    return kept;
  };
  ChildProcess native, foreign;
  ASSERT_TRUE(start_process(native, VELMOR64_PATH));
  session(native);
  ASSERT_TRUE(start(foreign));
  session(foreign);
  ASSERT_TRUE(native.exited && foreign.exited);
  EXPECT_EQ(foreign.exit_status, 0);
  EXPECT_EQ(count_of(native.output, "bestmove "), 2u);
  EXPECT_NE(stable(native.output).find(" pv "), std::string::npos);
  EXPECT_EQ(stable(foreign.output), stable(native.output));
}

// The end of input during "go infinite" answers the search and ends the
// program with status 0; so does a GUI that stops reading first (its
// output pipe closed), and a first line that is no "uci".
TEST_P(Foreign, EndsCleanly) {
  ChildProcess child;
  ASSERT_TRUE(start(child));
  write_input(child, "uci\nposition startpos\ngo infinite\n");
  ASSERT_TRUE(read_until(child, "info depth ", RUN_MS));
  close_input(child);
  ASSERT_TRUE(wait_exit(child, 20000));
  EXPECT_EQ(child.exit_status, 0);
  EXPECT_NE(child.output.find("bestmove "), std::string::npos);

  ChildProcess deaf;
  ASSERT_TRUE(start(deaf));
  write_input(deaf, "uci\n");
  ASSERT_TRUE(read_until(deaf, "uciok\n", RUN_MS));
  close(deaf.output_fd);
  deaf.output_fd = -1;
  write_input(deaf, "isready\nposition startpos\ngo depth 8\nisready\nprint\n");
  usleep(500000);
  write_input(deaf, "quit\n");
  ASSERT_TRUE(wait_exit(deaf, 20000));
  EXPECT_EQ(deaf.exit_status, 0) << deaf.error;

  const ChildProcess silent = run({}, "isready\n");
  ASSERT_TRUE(silent.exited);
  EXPECT_EQ(silent.exit_status, 0);
  EXPECT_EQ(silent.output, "");
}

// The file is what the platform's users can run as it is: Windows programs
// import system libraries only (the 32-bit one has the 4 GB address space
// of a large-address-aware program), Linux and Android programs are static
// with no interpreter, and their segments are aligned for the 16 KB pages
// of newer Android devices.
TEST_P(Foreign, StaticFile) {
  if (GetParam().windows) {
    const ChildProcess dump = run_process(on_path("objdump"), {"-p", program_}, "", RUN_MS);
    ASSERT_TRUE(dump.exited);
    std::stringstream lines(dump.output);
    std::string line;
    int libraries = 0;
    while (std::getline(lines, line)) {
      const size_t at = line.find("DLL Name: ");
      if (at == std::string::npos) continue;
      std::string name = line.substr(at + 10);
      for (char& c : name) c = (char)std::tolower((unsigned char)c);
      EXPECT_TRUE(name == "kernel32.dll" || name == "msvcrt.dll" || name == "advapi32.dll" ||
                  name == "winmm.dll")
          << name;
      libraries++;
    }
    EXPECT_GT(libraries, 0);
    if (!GetParam().wide) {
      EXPECT_NE(dump.output.find("large address aware"), std::string::npos);
    }
    return;
  }
  const ChildProcess dump = run_process(on_path("readelf"), {"-lW", "-d", program_}, "", RUN_MS);
  ASSERT_TRUE(dump.exited);
  EXPECT_EQ(dump.output.find("INTERP"), std::string::npos);
  EXPECT_EQ(dump.output.find("(NEEDED)"), std::string::npos);
  std::stringstream lines(dump.output);
  std::string line;
  int segments = 0;
  while (std::getline(lines, line)) {
    if (line.find("  LOAD ") == std::string::npos) continue;
    const unsigned long align = std::strtoul(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 16);
    EXPECT_GE(align, 16384ul) << line;
    segments++;
  }
  EXPECT_GT(segments, 0);
}

// The same session on pipes made inside Windows (CreatePipe, CreateProcess)
// by a driver program built for Windows, on both Windows programs.
class ForeignWindows : public Foreign {};

TEST_P(ForeignWindows, SideDriver) {
  const std::string driver = std::string(VELMOR_CROSS_DIR) + "/build-windows-x86-64/velmor_driver.exe";
  if (!is_file(driver)) GTEST_SKIP() << driver << " is not built";
  const ChildProcess child = run_process(emulator_, {driver, program_}, "", RUN_MS);
  ASSERT_TRUE(child.exited);
  std::printf("%s", child.output.c_str());
  EXPECT_EQ(child.exit_status, 0) << child.output << child.error;
}

std::string build_name(const ::testing::TestParamInfo<ForeignBuild>& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Builds, Foreign, ::testing::ValuesIn(BUILDS), build_name);
// 8 GB, the 64-bit programs' largest table, is more than a test may take.
INSTANTIATE_TEST_SUITE_P(Builds, Foreign32, ::testing::Values(BUILDS[1], BUILDS[3]), build_name);
INSTANTIATE_TEST_SUITE_P(Builds, ForeignWindows, ::testing::Values(BUILDS[0], BUILDS[1]),
                         build_name);

}  // namespace
