// The millisecond clock, the time budget and the time check.
#include "search/timeman.h"

#include <ctime>

#include "search/engine.h"

int32_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const int64_t ms = (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  return (int32_t)(uint32_t)(uint64_t)ms;
}

namespace {

// Time kept back for process start, pipes and the GUI's own latency: the
// "Move Overhead" option, or a twentieth of the time left when that is more.
inline int64_t safety_margin(const Engine& engine, int64_t remaining) {
  const int64_t share = remaining / 20;
  const int64_t overhead = engine.options.move_overhead;
  return share > overhead ? share : overhead;
}

}  // namespace

// The budget is time / 65 + increment / 2 of the side to move, scaled by the
// Slow Mover percentage (100 leaves it as it is), then capped so the answer
// arrives before that side's clock runs out. What a percentage above 100
// adds is at most a tenth of the time left: otherwise every move would
// spend more than the increment brings, and the clock would drain until
// only the overhead margin stood between a late answer and a lost game.
// "movetime" overrides the clock values and is not scaled. A clock at or
// below zero means "move now", as does a bare go.
void set_budget(Engine& engine) {
  const SearchLimits& limits = engine.limits;
  int64_t budget = 0;
  if (limits.movetime != 0) {
    budget = (int64_t)limits.movetime - safety_margin(engine, limits.movetime);
  } else if (limits.wtime | limits.btime | limits.winc | limits.binc) {
    const bool white = engine.position.side_to_move == WHITE;
    const int64_t time = white ? limits.wtime : limits.btime;
    const int64_t increment = white ? limits.winc : limits.binc;
    if (time > 0) {
      budget = (int64_t)(int32_t)(time / 65) + (int64_t)(int32_t)(increment / 2);
      const int64_t scaled = budget * engine.options.slow_mover / 100;
      budget = scaled - budget > time / 10 ? budget + time / 10 : scaled;
      const int64_t cap = time - safety_margin(engine, time);
      if (budget > cap) budget = cap;
    }
  }
  engine.clock.budget_ms = budget > 0 ? (int32_t)budget : 0;
}

void check_time(Engine& engine) {
  SearchClock& clock = engine.clock;
  clock.elapsed_ms = (int32_t)((uint32_t)now_ms() - (uint32_t)clock.start_ms);
  if (engine.limits.ponder | engine.limits.infinite) return;
  if ((uint32_t)clock.elapsed_ms > (uint32_t)clock.budget_ms) engine.limits.stop = 1;
}
