// The millisecond clock, the time budget and the time check.
#include "search/timeman.h"

#include <ctime>

#include "search/engine.h"
#include "search/threads.h"

int64_t now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

namespace {

inline int32_t ms_of(int64_t us) { return (int32_t)(uint32_t)(uint64_t)(us / 1000); }

// The time the answer needs to reach the GUI after the deadline: the
// search unwinds, helpers stop (with many threads on few processors each
// must be run once more to see the order) and the answer is written, and
// on a busy machine the engine and the GUI may each wait a few
// milliseconds for a processor. Kept back: a millisecond and a 32nd of the
// budget (at most 8 ms more), and the helpers' part: at least a guess that
// grows with them, more when the searches the clock ended took longer, the
// excess falling back slowly after a slow search.
constexpr int64_t ANSWER_BASE_US = 1000;
constexpr int64_t ANSWER_SHARE_MAX_US = 8000;
constexpr int64_t ANSWER_PER_HELPER_US = 20;
int64_t answer_lag_us;

int64_t answer_time_us(int32_t budget_ms) {
  int64_t share = (int64_t)budget_ms * 1000 / 32;
  if (share > ANSWER_SHARE_MAX_US) share = ANSWER_SHARE_MAX_US;
  const int64_t guess = ANSWER_PER_HELPER_US * (threads_count() - 1);
  return ANSWER_BASE_US + share + (answer_lag_us > guess ? answer_lag_us : guess);
}

}  // namespace

int32_t now_ms() { return ms_of(now_us()); }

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

void start_clock(Engine& engine) {
  SearchClock& clock = engine.clock;
  clock.start_us = now_us();
  clock.start_ms = ms_of(clock.start_us);
  clock.deadline_us = NO_DEADLINE;
  clock.deadline_rules = 0;
}

void arm_clock(Engine& engine) {
  SearchClock& clock = engine.clock;
  // A negative budget (set only from outside the budget rule) never ends
  // the search, as a huge one would not.
  if (clock.budget_ms < 0) {
    clock.deadline_us = NO_DEADLINE;
  } else {
    clock.deadline_us =
        clock.start_us + (int64_t)clock.budget_ms * 1000 - answer_time_us(clock.budget_ms);
  }
  if (!(engine.limits.ponder | engine.limits.infinite)) {
    clock.deadline_rules = 1;
    threads_set_deadline(clock.deadline_us);
  }
}

void restart_clock(Engine& engine) {
  SearchClock& clock = engine.clock;
  const bool armed = clock.deadline_us != NO_DEADLINE;
  clock.start_us = now_us();
  clock.start_ms = ms_of(clock.start_us);
  if (armed) arm_clock(engine);
}

void note_answer_time(const Engine& engine) {
  // "stop" clears the ponder and infinite flags, so they cannot tell here
  // whether the clock was in force.
  const int64_t deadline = engine.clock.deadline_us;
  if (deadline == NO_DEADLINE || !engine.clock.deadline_rules) return;
  const int64_t lag = now_us() - deadline;
  if (lag < 0) return;  // the search ended before its deadline
  const int64_t kept = answer_lag_us - answer_lag_us / 8;
  answer_lag_us = lag > kept ? lag : kept;
}

void check_time(Engine& engine) {
  SearchClock& clock = engine.clock;
  const int64_t now = now_us();
  clock.elapsed_ms = (int32_t)((uint32_t)ms_of(now) - (uint32_t)clock.start_ms);
  if (engine.limits.ponder | engine.limits.infinite) return;
  if (clock.deadline_us != NO_DEADLINE && now >= clock.deadline_us) engine.limits.stop = 1;
}
