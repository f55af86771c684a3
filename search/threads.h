// The helper threads of a parallel search. With Threads N the engine of the
// UCI dialogue searches as before and N - 1 helpers search the same root at
// the same time, each with an Engine record and evaluation tables of its
// own, sharing only the transposition table. The main thread alone reads
// input, writes output and answers; it starts the helpers once its first
// iteration is complete, so that this iteration never waits for processors
// the helpers hold. Every thread watches the clock's deadline, since with
// more threads than processors the main thread runs only now and then;
// helpers look at the order to stop every few nodes and have stopped
// before the main thread answers. With Threads 1 there are no helpers and
// every function here does nothing.
#pragma once

#include <cstdint>

#include "search/engine.h"

// The WebAssembly build without shared memory has the main thread only.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr int MAX_THREADS = 1;
#else
constexpr int MAX_THREADS = 256;
#endif

// What a helper's search found: its deepest completed iteration (depth 0
// when none completed), the deepest ply that iteration reached, and its
// `count` best lines, best first; `tagged` says whether they are reported
// with "multipv N".
struct HelperResult {
  int32_t depth;
  int32_t seldepth;
  int32_t count;
  int32_t tagged;
  PvLine lines[MAX_LINES];
};

// Search threads in all, the main one included.
int threads_count();

// Makes `count` threads in all (1 to MAX_THREADS), starting or ending
// helpers; only between searches. New helpers set themselves up in their
// own threads (their records and tables), so this returns at once and the
// next search is not kept waiting: a search takes the helpers that are
// ready when it starts them, and those made while it runs join it. When
// the memory or a thread cannot be had, fewer helpers are kept, and an
// "info string" line names the shortfall once the set-up is done (at
// "isready" or the next search at the latest).
// Asking again for the count last asked for changes nothing.
void threads_set_count(int count);

// Waits until every helper has set itself up (or failed to): before
// "readyok", and before a bench, so that they have all the helpers.
void threads_wait_ready();

// Whether helpers are searching right now.
bool threads_searching();

// Starts every ready helper on the root of `main`'s search (position,
// limits and options are copied), iterating up to max_depth.
void threads_start_search(const Engine& main, int max_depth);

// The deadline (now_us) at which the helpers end the current search, or
// NO_DEADLINE; set by the main thread's clock (search/timeman.h).
void threads_set_deadline(int64_t deadline_us);

// Whether the helpers were told to stop, by the main thread or by the
// deadline one of them found come.
bool threads_stopping();

// Tells the helpers to stop and waits until every one has.
void threads_stop_search();

// Moves made by the helpers in the current (or last) search, as they last
// reported them; 0 without helpers.
uint64_t threads_nodes();

// At the start of a search: the helpers' counts and results of the last
// search are dropped, whether or not they join this one.
void threads_forget_search();

// The helper result of greatest depth, or nullptr when no helper completed
// an iteration deeper than `than`. Only once the helpers have stopped.
const HelperResult* threads_deeper_result(int than);

// Empties every helper's evaluation cache and pawn table; between searches.
void threads_clear_tables();

// Run by a helper at the node-entry checks (every HELPER_CHECK_MASK + 1
// moves): picks up the order to stop, and every TIME_CHECK_MASK + 1 moves
// reports its move count and looks at the deadline.
void helper_checks(Engine& helper);

// A helper's own iterative deepening over the root (in root.cpp): silent,
// depths skipped by its index so that helpers spread over the tree, as many
// lines as the main search keeps, each completed iteration kept in `result`.
void search_as_helper(Engine& helper, int max_depth, HelperResult& result);
