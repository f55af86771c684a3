// The "bench" mode: a fixed set of positions searched to a fixed depth; the
// total node count is the engine's functional signature.
#pragma once

// Runs the bench on its own engine and prints a line per position and the
// totals. depth_text, threads_text and hash_text (default 10, 1 and 16 MB)
// may be null; they are read as decimal numbers and kept within their
// ranges. It sets up the search's tables itself, so the program's start-up
// table is never made for it; the time and speed it prints cover the
// searches alone.
void run_bench(const char* depth_text, const char* threads_text, const char* hash_text);
