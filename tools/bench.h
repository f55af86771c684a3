// The "bench" mode: a fixed set of positions searched to a fixed depth; the
// total node count is the engine's functional signature.
#pragma once

// Runs the bench on its own engine and prints a line per position and the
// totals. depth_text (default 10) and threads_text (default 1) may be null;
// they are read as decimal numbers and kept within their ranges.
void run_bench(const char* depth_text, const char* threads_text);
