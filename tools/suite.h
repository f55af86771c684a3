// The perft test suite: a file of FENs with expected counts per depth.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int SUITE_FEN_SIZE = 90;
constexpr int SUITE_MAX_FIELDS = 20;

// Results of read_suite_line.
constexpr int SUITE_END = 0;     // the file ended before the line's first byte
constexpr int SUITE_LINE = 1;    // a well-formed line
constexpr int SUITE_BROKEN = 2;  // a line breaking the format, read up to its end

// Reads one suite line: the FEN up to the first ";" (at most
// SUITE_FEN_SIZE - 1 bytes, blanks kept), then up to SUITE_MAX_FIELDS depth
// fields separated by ";". A field is a depth label ("D", one or two digits
// and blanks: "D1 ", "D10 ") or any three bytes, then the count in decimal
// digits; blanks (spaces, tabs, carriage returns) before each ";" and at the
// line's end are dropped, and the end of the file may stand for the last
// line feed. A broken line is consumed up to its line feed and gives an
// empty FEN, a count of 0 and, when `reason` is given, a short description
// of the fault.
int read_suite_line(FILE* file, char* fen, int* count, int64_t* expected,
                    const char** reason = nullptr);

// Opens a file of the file modes; when it cannot be opened, says so on
// standard error ("Could not open file: NAME") and returns nullptr.
FILE* open_mode_file(const char* name, const char* mode);

// The "perftsuite" mode. Broken lines and FENs the reader rejects are
// reported as failed test cases, and the suite goes on; the console ends
// with "N passed, M failed". Returns 0 when every case passed, 1 when one
// failed or a file could not be opened.
int run_perft_suite(const char* input_name, const char* output_name);
