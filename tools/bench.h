// The "bench" mode: a fixed set of positions searched to a fixed depth; the
// total node count is the engine's functional signature.
#pragma once

// argv[1] is "bench"; an optional argv[2] overrides the depth.
void run_bench(int argc, char** argv);
