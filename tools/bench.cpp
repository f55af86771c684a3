// STUB
#include "tools/bench.h"
void run_bench(int, char**) {}
