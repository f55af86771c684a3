// The whole reference perft file through the "perftsuite" mode of both
// programs: every test case must report OK.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process.h"

namespace {

// The search resumes one character past each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
  return n;
}

void run_full_suite(const std::string& program, const char* tag) {
  // The skip returns from this function at once, so an empty path starts no process.
  if (program.empty()) GTEST_SKIP() << "this build has no " << tag << " program";
  const std::string input = std::string(VELMOR_SOURCE_DIR) + "/tests/data/perft_public.epd";
  const std::string output = std::string("deep_suite_") + tag + ".out";
  ChildProcess child = run_process(program, {"perftsuite", input, output}, "", 1800 * 1000);
  // Returns on failure, so the exit status and the counts below are judged only for a program that
  // ended by itself.
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0);
  // One case is expected per newline, so a last line without one would not be counted.
  int lines = 0;
  if (FILE* f = fopen(input.c_str(), "r")) {
    for (int c; (c = fgetc(f)) != EOF;) lines += c == '\n';
    fclose(f);
  }
  EXPECT_EQ(count_of(child.output, ": OK\n"), lines);
  EXPECT_EQ(count_of(child.output, "FAILURE"), 0);
  remove(output.c_str());
}

}  // namespace

TEST(DeepSuite, Velmor64MatchesEveryReferenceCount) { run_full_suite(VELMOR64_PATH, "velmor64"); }
TEST(DeepSuite, Velmor32MatchesEveryReferenceCount) { run_full_suite(VELMOR32_PATH, "velmor32"); }
