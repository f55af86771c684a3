// The millisecond clock, the time budget and the time check.
#pragma once

#include <cstdint>

struct Engine;

// The "Move Overhead" option: its default and its largest value, in ms.
constexpr int32_t DEFAULT_MOVE_OVERHEAD = 30;
constexpr int32_t MAX_MOVE_OVERHEAD = 5000;
// The "Slow Mover" option: the clock budget in percent of the plain one.
constexpr int32_t DEFAULT_SLOW_MOVER = 100;
constexpr int32_t MIN_SLOW_MOVER = 10;
constexpr int32_t MAX_SLOW_MOVER = 1000;

// Milliseconds from a monotonic clock, as a wrapping signed 32-bit value;
// only 32-bit differences are meaningful.
int32_t now_ms();

// Microseconds from the same clock.
int64_t now_us();

// No deadline: the clock does not end the search. Zero, so that a cleared
// clock has none.
constexpr int64_t NO_DEADLINE = 0;

// Sets clock.budget_ms from the limits and the side to move.
void set_budget(Engine& engine);

// Starts the search's clock now, with no deadline yet.
void start_clock(Engine& engine);

// Gives the clock its deadline: the start plus the budget, less the time
// the answer needs to reach the GUI, which grows with the threads that must
// stop first. The root arms it once the first iteration is complete, so
// that the answer is always a searched move; the helper threads then watch
// the same deadline (search/threads.h).
void arm_clock(Engine& engine);

// "ponderhit": the clock starts again with the budget it had, and keeps a
// deadline if it had one.
void restart_clock(Engine& engine);

// Called once the answer is written: how long after the deadline that was,
// when the clock ended the search, for the deadlines to come.
void note_answer_time(const Engine& engine);

// Refreshes elapsed_ms and sets stop once the deadline has come (never for
// ponder or infinite searches).
void check_time(Engine& engine);
