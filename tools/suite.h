// The perft test suite: a file of FENs with expected counts per depth.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int SUITE_FEN_SIZE = 90;
constexpr int SUITE_MAX_FIELDS = 20;

// Reads one suite line. Returns 0 at the end of the file before the line's
// first byte, else 1 with the FEN, the number of fields and the counts.
int read_suite_line(FILE* file, char* fen, int* count, int64_t* expected);

// The "perftsuite" mode.
void run_perft_suite(const char* input_name, const char* output_name);
