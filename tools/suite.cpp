// STUB
#include "tools/suite.h"
int read_suite_line(FILE*, char*, int*, int64_t*) { return 0; }
void run_perft_suite(const char*, const char*) {}
