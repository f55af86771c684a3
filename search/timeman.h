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

// Sets clock.budget_ms from the limits and the side to move.
void set_budget(Engine& engine);

// Refreshes elapsed_ms and sets stop once the budget is exceeded (never for
// ponder or infinite searches).
void check_time(Engine& engine);
