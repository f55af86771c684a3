// The perft test suite: per line, a timed perft walk compared with the
// expected counts; progress on standard output, the full report in a file.
#include "tools/suite.h"

#include <cinttypes>
#include <cstring>

#include "core/fen.h"
#include "tools/board.h"
#include "tools/perft.h"

namespace {

const char CASE_RULE[] = " ==========================================================\n";

// A test case that cannot be walked: a broken line or a rejected FEN.
void report_unrun_case(FILE* output, int number, const char* reason) {
  fprintf(stdout, "\n%s   Test Case %d: FAILURE (%s)\n%s", CASE_RULE, number, reason, CASE_RULE);
  fprintf(output, "\n   Test Case %d\n\n   FAILURE: %s\n", number, reason);
}

inline bool is_line_end(int c) { return c == '\n' || c == EOF; }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Blanks that suite files carry around their fields: spaces, tabs and the
// carriage return of a CR LF line end.
inline bool is_field_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Longest line read whole; a longer one is broken (no well-formed line
// comes near it: the FEN's 89 bytes and 20 fields of a label and a count).
constexpr int SUITE_LINE_SIZE = 4096;

// Suite lines are read into these; the suite's position is its own.
char suite_line[SUITE_LINE_SIZE];
char suite_fen[SUITE_FEN_SIZE];
int64_t suite_expected[SUITE_MAX_FIELDS];
Position suite_position;

// Reads one line without its line feed into line; false when it does not
// fit (the rest of it is then read and dropped).
bool read_line(FILE* file, char* line, int* length) {
  int n = 0;
  bool fits = true;
  for (int c = fgetc(file); !is_line_end(c); c = fgetc(file)) {
    if (n == SUITE_LINE_SIZE - 1)
      fits = false;
    else
      line[n++] = (char)c;
  }
  line[n] = 0;
  *length = n;
  return fits;
}

// The count of one depth field, text[from..to): either a depth label ("D",
// one or two digits, blanks) followed by the count, or, as the plain format
// has it, any three bytes followed by the count. Blanks after the count were
// cut by the caller. Returns false when no count is found.
bool read_depth_field(const char* text, int from, int to, int64_t* count) {
  int at = from;
  while (at < to && (text[at] == ' ' || text[at] == '\t')) at++;
  int label_end = at + 1;
  while (label_end < to && label_end <= at + 2 && is_digit(text[label_end])) label_end++;
  if (at < to && text[at] == 'D' && label_end > at + 1 && label_end < to &&
      is_field_blank(text[label_end])) {
    at = label_end;
    while (at < to && is_field_blank(text[at])) at++;
  } else {
    at = from + 3;
  }
  if (at >= to) return false;
  int64_t value = 0;
  for (; at < to; at++) {
    if (!is_digit(text[at]) || value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (text[at] - '0');
  }
  *count = value;
  return true;
}

// Splits a line into the FEN and its depth fields. Returns the fault, or
// nullptr with the outputs filled.
const char* parse_suite_line(const char* line, int length, char* fen, int* count,
                             int64_t* expected) {
  const char* separator = (const char*)memchr(line, ';', (size_t)length);
  if (!separator) {
    for (int i = 0; i < length; i++)
      if (!is_field_blank(line[i])) return "no ';' after the FEN";
    return "empty line";
  }
  const int fen_length = (int)(separator - line);
  if (fen_length > SUITE_FEN_SIZE - 1) return "FEN too long";
  memcpy(fen, line, (size_t)fen_length);
  fen[fen_length] = 0;
  int k = 0;
  for (int from = fen_length + 1; from <= length; k++) {
    const char* next = (const char*)memchr(line + from, ';', (size_t)(length - from));
    const int end = next ? (int)(next - line) : length;
    int to = end;
    while (to > from && is_field_blank(line[to - 1])) to--;
    if (k == SUITE_MAX_FIELDS) return "more than 20 depth fields";
    if (to - from < 4) return "depth field cut short";
    if (!read_depth_field(line, from, to, &expected[k])) return "count is not a number";
    from = end + 1;
  }
  *count = k;
  return nullptr;
}

}  // namespace

int read_suite_line(FILE* file, char* fen, int* count, int64_t* expected, const char** reason) {
  const int first = fgetc(file);
  if (first == EOF) return SUITE_END;
  ungetc(first, file);
  int length = 0;
  const char* problem = read_line(file, suite_line, &length) ? nullptr : "line too long";
  if (!problem) problem = parse_suite_line(suite_line, length, fen, count, expected);
  if (!problem) return SUITE_LINE;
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

int run_perft_suite(const char* input_name, const char* output_name) {
  FILE* input = open_mode_file(input_name, "r");
  if (!input) return 1;
  FILE* output = open_mode_file(output_name, "w");
  if (!output) {
    fclose(input);
    return 1;
  }
  fprintf(stdout, "\nPerft Test Suite:\n\nInput File : %s\nOutput File: %s\n\n", input_name,
          output_name);

  int depth = 0;
  const char* reason = "";
  int result;
  int passed_cases = 0;
  int failed_cases = 0;
  for (int number = 1;
       (result = read_suite_line(input, suite_fen, &depth, suite_expected, &reason)) != SUITE_END;
       number++) {
    if (result == SUITE_BROKEN) {
      report_unrun_case(output, number, reason);
      failed_cases++;
      continue;
    }
    int stop_index = 0;
    const char* fen_reason = "";
    if (!read_fen(suite_position, suite_fen, &stop_index, &fen_reason)) {
      char text[160];
      snprintf(text, sizeof text, "FEN rejected: %s", fen_reason);
      report_unrun_case(output, number, text);
      failed_cases++;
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
    fprintf(stdout, "\n   Test Case %d: %s\n", number, verdict);
    // A failure names its depths on the console too, in the report's form.
    for (int i = 1; i <= depth && !passed; i++) {
      const int64_t actual = perft_plies[i - 1].all;
      if (actual != suite_expected[i - 1])
        fprintf(stdout, "   D%d: Expected: %12" PRId64 " Actual: %12" PRId64 "\n", i,
                suite_expected[i - 1], actual);
    }
    fputs(CASE_RULE, stdout);
    fprintf(output, "\n   %s\n", verdict);
    print_perft_tables(output, depth, "\n");
    fflush(output);
    if (passed)
      passed_cases++;
    else
      failed_cases++;
  }
  fclose(input);
  fclose(output);
  fprintf(stdout, "\n%d passed, %d failed\n", passed_cases, failed_cases);
  return failed_cases > 0 ? 1 : 0;
}
