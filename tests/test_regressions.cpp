// Faults found by the hardening runs (fuzzing, the sanitizer build, the
// stress test), each kept here as the case that showed it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "process.h"

namespace {

constexpr int TIMEOUT_MS = 30000;

int64_t clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class Regression : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!*GetParam()) GTEST_SKIP() << "velmor32 is not built";
  }
};

// The first search on a fresh transposition table (the one made at start-up,
// or a new one after a Hash change) writes to memory that was never touched.
// Backing the table with huge pages made each first write fault in and clear
// 2 MB, so the first answer to a 50 ms clock came after about 380 ms: a loss
// on time at the first move of every game.
TEST_P(Regression, FirstTinyClockAnswerOnAFreshTableIsInTime) {
  ChildProcess child;
  ASSERT_TRUE(start_process(child, GetParam()));
  write_input(child, "uci\n");
  ASSERT_TRUE(read_until(child, "uciok\n", TIMEOUT_MS));
  for (const char* table : {"", "setoption name Hash value 1024\n", "setoption name Hash value 64\n"}) {
    const size_t ready_from = child.output.size();
    write_input(child, std::string(table) + "position startpos\nisready\n");
    ASSERT_TRUE(read_until(child, "readyok\n", TIMEOUT_MS, ready_from));
    const size_t from = child.output.size();
    const int64_t start = clock_ms();
    write_input(child, "go wtime 50 btime 50\n");
    ASSERT_TRUE(read_until(child, "bestmove ", TIMEOUT_MS, from)) << table;
    EXPECT_LT(clock_ms() - start, 50) << "after: " << table;
  }
  write_input(child, "quit\n");
  EXPECT_TRUE(wait_exit(child, TIMEOUT_MS));
}

INSTANTIATE_TEST_SUITE_P(Programs, Regression, ::testing::Values(VELMOR64_PATH, VELMOR32_PATH),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "velmor64" : "velmor32");
                         });

}  // namespace
