// Set-up positions through both programs: a FEN of four fields is read with
// the clocks of a fresh game (and the moves after it played), and a FEN the
// reader refuses is named with its reason, in the dialogue (one info line,
// the previous position kept) and on the command line ("ERROR", the reason
// on standard error, exit status 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "support.h"

namespace {

constexpr int TIMEOUT_MS = 20000;

// A refused FEN and the reason the programs give for it. `line_end_reads`:
// in the dialogue the line end after it is read as the missing rank of an
// en-passant field, which makes it a FEN of four fields there.
struct Refusal {
  const char* fen;
  const char* reason;
  bool line_end_reads = false;
};

const Refusal REFUSALS[] = {
    {"4k3/8/8/8/8/8/8/8 w - - 0 1", "white has no king"},
    {"8/8/8/8/8/8/8/4K3 b - - 0 1", "black has no king"},
    {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "white has more than one king"},
    {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "white has more than eight pawns"},
    {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "black has more than eight pawns"},
    {"4k3/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1",
     "white has more promoted pieces than missing pawns"},
    {"4k3/8/8/8/8/8/8/3PK3 w - - 0 1", "a pawn stands on the first or last rank"},
    {"4k3/8/8/8/8/8/8/4K2r b - - 0 1", "white is in check with black to move"},
    {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "a rank of the placement has more than eight squares"},
    {"8/8/8/8/8/8/8/8/4k3/4K3 w - - 0 1", "the placement has more than eight ranks"},
    {"4k3/8/8/8/8/8/8/4K3", "the FEN has no side to move"},
    {"4k3/8/8/8/8/8/8/4K3 w", "the FEN has no castling field"},
    {"4k3/8/8/8/8/8/8/4K3 w -", "the FEN has no en-passant field"},
    {"4k3/8/8/8/8/8/8/4K3 w - e", "the en-passant field has no rank", true},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0", "the FEN has a halfmove clock but no move number"},
};

class FenThroughPrograms : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!*GetParam()) GTEST_SKIP() << "velmor32 is not built";
  }
  ChildProcess dialogue(const std::string& lines) {
    ChildProcess child = run_process(GetParam(), {}, "uci\n" + lines + "quit\n", TIMEOUT_MS);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, 0);
    return child;
  }
  // What follows the identification block.
  std::string answers(const std::string& lines) {
    const std::string out = dialogue(lines).output;
    const std::string block = identification_of(GetParam());
    EXPECT_EQ(out.rfind(block, 0), 0u) << out;
    return out.substr(block.size());
  }
  ChildProcess command_line(const std::vector<std::string>& arguments) {
    ChildProcess child = run_process(GetParam(), arguments, "", TIMEOUT_MS);
    EXPECT_TRUE(child.exited);
    return child;
  }
};

// The FEN line of print's diagram.
std::string printed_fen(const std::string& output) {
  const size_t at = output.find("FEN: ");
  if (at == std::string::npos) return "";
  return output.substr(at + 5, output.find('\n', at) - at - 5);
}

TEST_P(FenThroughPrograms, FourFieldsWithAndWithoutMoves) {
  const struct {
    const char* line;
    const char* printed;
  } cases[] = {
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -   ",
       "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
      {"position fen rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 moves d4e3",
       "rnbqkbnr/pppp1ppp/8/8/8/4p3/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 9 moves g1f3",
       "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 5 9"},
  };
  for (const auto& c : cases) {
    const std::string out = answers(std::string(c.line) + "\nprint\n");
    EXPECT_EQ(printed_fen(out), c.printed) << c.line;
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
  }
  // A count after a four-field FEN and its moves is that position's.
  const std::string counted = answers(
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - moves e1g1\n"
      "go perft 1\n");
  EXPECT_NE(counted.find("\nNodes searched: 43\n"), std::string::npos) << counted;

  // On the command line the four fields are a whole FEN too.
  const ChildProcess perft =
      command_line({"perft", "2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"});
  EXPECT_EQ(perft.exit_status, 0);
  EXPECT_NE(perft.output.find("\nNodes searched: 400\n"), std::string::npos) << perft.output;
  EXPECT_EQ(perft.error, "");
}

// Each refusal: one line with its reason, and the previous position stays
// (the count after it is the start position's, after e2e4).
TEST_P(FenThroughPrograms, RefusalsAreNamedAndKeepThePreviousPosition) {
  for (const Refusal& r : REFUSALS) {
    if (r.line_end_reads) continue;
    const std::string out =
        answers(std::string("position startpos moves e2e4\nposition fen ") + r.fen + "\ngo perft 1\n");
    EXPECT_EQ(out.rfind(std::string("info string ERROR: ") + r.reason + "\n", 0), 0u)
        << r.fen << "\n" << out;
    EXPECT_EQ(out.find("info string", 1), std::string::npos) << r.fen << "\n" << out;
    EXPECT_NE(out.find("\nNodes searched: 20\n"), std::string::npos) << r.fen << "\n" << out;
    EXPECT_NE(out.find("\ne7e5: 1\n"), std::string::npos) << "black to move after e2e4: " << out;
  }
}

TEST_P(FenThroughPrograms, RefusalsOnTheCommandLine) {
  for (const Refusal& r : REFUSALS) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"perft", "2", r.fen}, {"divide", "1", r.fen}, {"escapes", "2", r.fen, "unused.txt"},
             {"epcheck", "2", r.fen, "unused.txt"}}) {
      const ChildProcess child = command_line(arguments);
      EXPECT_EQ(child.exit_status, 1) << arguments[0] << " " << r.fen;
      EXPECT_EQ(child.output, "ERROR\n") << arguments[0] << " " << r.fen;
      EXPECT_EQ(child.error, std::string("FEN refused: ") + r.reason + "\n") << arguments[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FenThroughPrograms, ::testing::Values(VELMOR64_PATH, VELMOR32_PATH),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "velmor64" : "velmor32");
                         });

}  // namespace
