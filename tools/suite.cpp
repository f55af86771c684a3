// The perft test suite: per line, a timed perft walk compared with the
// expected counts; progress on standard output, the full report in a file.
#include "tools/suite.h"

#include <cinttypes>

#include "core/fen.h"
#include "tools/board.h"
#include "tools/perft.h"

namespace {

const char CASE_RULE[] = " ==========================================================\n";

inline bool is_line_end(int c) { return c == '\n' || c == EOF; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Reads on to the end of the line that holds the byte c.
void skip_rest_of_line(FILE* file, int c) {
  while (!is_line_end(c)) c = fgetc(file);
}

// Suite lines are read into these; the suite's position is its own.
char suite_fen[SUITE_FEN_SIZE];
int64_t suite_expected[SUITE_MAX_FIELDS];
Position suite_position;

// A test case that cannot be walked: a broken line or a rejected FEN.
void report_unrun_case(FILE* output, int number, const char* reason) {
  fprintf(stdout, "\n%s   Test Case %d: FAILURE (%s)\n%s", CASE_RULE, number, reason, CASE_RULE);
  fprintf(output, "\n   Test Case %d\n\n   FAILURE: %s\n", number, reason);
}

// The FEN part of a line, up to its ";". Returns the fault, or nullptr;
// *c is the last byte read.
const char* read_fen_part(FILE* file, char* fen, int* c) {
  int length = 0;
  for (*c = fgetc(file); *c != ';'; *c = fgetc(file)) {
    if (is_line_end(*c)) {
      const bool blank = length == 0 || (length == 1 && fen[0] == '\r');
      return blank ? "empty line" : "no ';' after the FEN";
    }
    if (length == SUITE_FEN_SIZE - 1) return "FEN too long";
    fen[length++] = (char)*c;
  }
  fen[length] = 0;
  return nullptr;
}

// The depth fields after the FEN's ";". Returns the fault, or nullptr with
// the number of fields in *count; *c is the last byte read.
const char* read_depth_fields(FILE* file, int* count, int64_t* expected, int* c) {
  for (int k = 0;; k++) {
    if (k == SUITE_MAX_FIELDS) return "more than 20 depth fields";
    for (int skipped = 0; skipped < 3; skipped++) {
      *c = fgetc(file);
      if (is_line_end(*c)) return "depth field cut short";
    }
    *c = fgetc(file);
    if (!is_digit(*c)) return "count is not a number";
    int64_t value = *c - '0';
    for (;;) {
      *c = fgetc(file);
      if (*c == '\r') {
        *c = fgetc(file);
        if (!is_line_end(*c)) return "count is not a number";
      }
      if (is_line_end(*c) || *c == ';') break;
      if (!is_digit(*c) || value > (INT64_MAX - 9) / 10) return "count is not a number";
      value = value * 10 + (*c - '0');
    }
    expected[k] = value;
    if (*c != ';') {
      *count = k + 1;
      return nullptr;
    }
  }
}

}  // namespace

int read_suite_line(FILE* file, char* fen, int* count, int64_t* expected, const char** reason) {
  const int first = fgetc(file);
  if (first == EOF) return SUITE_END;
  ungetc(first, file);
  int c = 0;
  const char* problem = read_fen_part(file, fen, &c);
  if (!problem) problem = read_depth_fields(file, count, expected, &c);
  if (!problem) return SUITE_LINE;
  skip_rest_of_line(file, c);
  fen[0] = 0;
  *count = 0;
  if (reason) *reason = problem;
  return SUITE_BROKEN;
}

FILE* open_mode_file(const char* name, const char* mode) {
  FILE* file = fopen(name, mode);
  if (!file) fprintf(stderr, "Could not open file: %s\n", name);
  return file;
}

void run_perft_suite(const char* input_name, const char* output_name) {
  FILE* input = open_mode_file(input_name, "r");
  if (!input) return;
  FILE* output = open_mode_file(output_name, "w");
  if (!output) {
    fclose(input);
    return;
  }
  fprintf(stdout, "\nPerft Test Suite:\n\nInput File : %s\nOutput File: %s\n\n", input_name,
          output_name);

  int depth = 0;
  const char* reason = "";
  int result;
  for (int number = 1;
       (result = read_suite_line(input, suite_fen, &depth, suite_expected, &reason)) != SUITE_END;
       number++) {
    if (result == SUITE_BROKEN) {
      report_unrun_case(output, number, reason);
      continue;
    }
    int stop_index = 0;
    if (!read_fen(suite_position, suite_fen, &stop_index)) {
      report_unrun_case(output, number, "FEN rejected");
      continue;
    }
    print_board(output, suite_position);
    clear_perft_counters();
    fputs("\n", output);

    fprintf(stdout, "\n%s   Test Case %d (Depth: %d):\n\n", CASE_RULE, number, depth);
    for (int i = 0; i < depth; i++)
      fprintf(stdout, "   %d: %12" PRId64 "\n", i, suite_expected[i]);
    fputs("\n", stdout);
    print_board(stdout, suite_position);

    perft_timed(depth, 0, suite_position, output);

    fprintf(output, "\n   Test Case %d\n\n", number);
    bool passed = true;
    for (int i = 1; i <= depth; i++) {
      const int64_t actual = perft_plies[i - 1].all;
      fprintf(output, "   D%d: Expected: %12" PRId64 " Actual: %12" PRId64 "\n", i,
              suite_expected[i - 1], actual);
      passed = passed && actual == suite_expected[i - 1];
    }
    const char* verdict = passed ? "OK" : "FAILURE";
    fprintf(stdout, "\n   Test Case %d: %s\n%s", number, verdict, CASE_RULE);
    fprintf(output, "\n   %s\n", verdict);
    print_perft_tables(output, depth, "\n");
    fflush(output);
  }
  fclose(input);
  fclose(output);
}
