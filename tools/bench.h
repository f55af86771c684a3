// The "bench" mode: a fixed set of positions searched to a fixed depth; the
// total node count is the engine's functional signature.
#pragma once

// argv[1] is "bench"; optional argv[2], argv[3] and argv[4] set the depth,
// the threads and the table's megabytes (default 10, 1 and 16). It sets up
// the search's tables itself, so the program's start-up table is never
// made for it; the time and speed it prints cover the searches alone.
void run_bench(int argc, char** argv);
