// Time budget, time check and "ponderhit".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "search/engine.h"
#include "search/timeman.h"
#include "uci/uci.h"

namespace {

struct BudgetCase {
  Color side;
  int32_t wtime, btime, winc, binc, movetime;
  int32_t budget;
};

std::unique_ptr<Engine> fresh_engine() {
  std::unique_ptr<Engine> engine(new Engine());
  engine->limits.stop = 1;
  engine->options.move_overhead = DEFAULT_MOVE_OVERHEAD;
  engine->options.slow_mover = DEFAULT_SLOW_MOVER;
  return engine;
}

TEST(TimeBudget, Table) {
  const BudgetCase cases[] = {
      // time / 65 + increment / 2, each division truncated
      {WHITE, 975, 0, 0, 0, 0, 15},
      {WHITE, 975, 0, 31, 0, 0, 30},
      {WHITE, 650, 0, 100, 0, 0, 60},
      {BLACK, 10000, 650, 0, 100, 0, 60},
      {WHITE, 64, 0, 1, 0, 0, 0},
      {WHITE, 600000, 0, 0, 0, 0, 9230},
      // capped at the remaining time less max(30 ms, 5%)
      {WHITE, 100, 0, 1000, 0, 0, 70},
      {WHITE, 1000, 0, 2000, 0, 0, 950},
      {BLACK, 0, 20, 0, 5000, 0, 0},
      // no time left, or only the other side's clock given: move now
      {WHITE, 0, 5000, 1000, 1000, 0, 0},
      {WHITE, -500, 5000, 0, 0, 0, 0},
      {BLACK, 5000, 0, 0, 0, 0, 0},
      // bare go
      {WHITE, 0, 0, 0, 0, 0, 0},
      // movetime less the same margin, overriding the clocks
      {WHITE, 0, 0, 0, 0, 1000, 950},
      {WHITE, 0, 0, 0, 0, 100, 70},
      {WHITE, 0, 0, 0, 0, 20, 0},
      {BLACK, 60000, 60000, 0, 0, 5000, 4750},
  };
  auto engine = fresh_engine();
  for (const BudgetCase& c : cases) {
    SearchLimits& l = engine->limits;
    l.wtime = c.wtime;
    l.btime = c.btime;
    l.winc = c.winc;
    l.binc = c.binc;
    l.movetime = c.movetime;
    engine->position.side_to_move = c.side;
    set_budget(*engine);
    EXPECT_EQ(engine->clock.budget_ms, c.budget)
        << "side " << c.side << " wtime " << c.wtime << " btime " << c.btime << " winc " << c.winc
        << " binc " << c.binc << " movetime " << c.movetime;
  }
}

TEST(TimeBudget, MoveOverheadReplacesTheFixedMargin) {
  const struct {
    int32_t overhead, wtime, winc, movetime, budget;
  } cases[] = {
      {30, 100, 1000, 0, 70},   // the default: as without the option
      {0, 100, 1000, 0, 95},    // 5% of the time left still stays
      {200, 1000, 2000, 0, 800},
      {200, 100, 1000, 0, 0},   // more overhead than time: move now
      {200, 0, 0, 1000, 800},   // movetime keeps the same margin
      {5000, 600000, 0, 0, 9230},
  };
  auto engine = fresh_engine();
  for (const auto& c : cases) {
    engine->options.move_overhead = c.overhead;
    SearchLimits& l = engine->limits;
    l = SearchLimits{};
    l.wtime = c.wtime;
    l.winc = c.winc;
    l.movetime = c.movetime;
    engine->position.side_to_move = WHITE;
    set_budget(*engine);
    EXPECT_EQ(engine->clock.budget_ms, c.budget) << "overhead " << c.overhead << " wtime " << c.wtime
                                                 << " winc " << c.winc << " movetime " << c.movetime;
  }
}

// The budget of a timed search for white with the given clock and options.
int32_t budget_for(Engine& engine, int32_t wtime, int32_t winc, int32_t movetime, int32_t slow_mover,
                   int32_t overhead = DEFAULT_MOVE_OVERHEAD) {
  engine.options.slow_mover = slow_mover;
  engine.options.move_overhead = overhead;
  engine.limits = SearchLimits{};
  engine.limits.wtime = wtime;
  engine.limits.winc = winc;
  engine.limits.movetime = movetime;
  engine.position.side_to_move = WHITE;
  set_budget(engine);
  return engine.clock.budget_ms;
}

TEST(TimeBudget, SlowMoverScalesTheClockBudgetInPercent) {
  const struct {
    int32_t wtime, winc, movetime, slow_mover, budget;
  } cases[] = {
      {10000, 100, 0, 100, 203},  // 10000 / 65 + 100 / 2
      {10000, 100, 0, 200, 406},
      {10000, 100, 0, 300, 609},
      {10000, 100, 0, 10, 20},    // 203 x 10 / 100, truncated
      {10000, 100, 0, 1000, 1203},  // 203 + at most a tenth of the time
      {975, 31, 0, 150, 45},
      {1000, 0, 0, 1000, 115},
      {60000, 600, 0, 300, 3669},   // (923 + 300) x 3
      {300, 1000, 0, 1000, 270},   // capped at 300 less the 30 ms margin
      {1000, 2000, 0, 10, 101},    // (15 + 1000) x 10%
      {64, 1, 0, 1000, 0},         // a budget of 0 stays 0
      {0, 0, 1000, 300, 950},      // movetime is not scaled
      {-500, 0, 0, 1000, 0},
  };
  auto engine = fresh_engine();
  for (const auto& c : cases)
    EXPECT_EQ(budget_for(*engine, c.wtime, c.winc, c.movetime, c.slow_mover), c.budget)
        << "wtime " << c.wtime << " winc " << c.winc << " movetime " << c.movetime << " slow mover "
        << c.slow_mover;
}

// Over a sweep of clocks: 100 is the budget without the option, a larger
// value never gives less, and no value passes the margin kept off the clock.
TEST(TimeBudget, SlowMoverNeverPassesTheOverheadCap) {
  auto engine = fresh_engine();
  for (int32_t overhead : {0, 30, 500}) {
    for (int32_t wtime = 1; wtime < 2000000; wtime = wtime * 3 + 7) {
      for (int32_t winc : {0, 10, 100, 1000, 30000}) {
        const int32_t plain = budget_for(*engine, wtime, winc, 0, DEFAULT_SLOW_MOVER, overhead);
        int64_t expected = wtime / 65 + winc / 2;
        const int64_t cap = wtime - std::max<int64_t>(overhead, wtime / 20);
        expected = std::max<int64_t>(0, std::min(expected, cap));
        ASSERT_EQ(plain, expected) << "wtime " << wtime << " winc " << winc;
        int32_t previous = 0;
        for (int32_t slow_mover : {MIN_SLOW_MOVER, 50, 99, 100, 101, 200, 300, 700, MAX_SLOW_MOVER}) {
          const int32_t b = budget_for(*engine, wtime, winc, 0, slow_mover, overhead);
          ASSERT_GE(b, previous) << "wtime " << wtime << " winc " << winc << " slow mover " << slow_mover;
          ASSERT_LE(b, std::max<int64_t>(0, cap)) << "wtime " << wtime << " winc " << winc;
          previous = b;
        }
      }
    }
  }
}

// A game at 10+0.1 in which every move takes its budget and 20 ms more
// (the answer's way back to the GUI): whatever the Slow Mover, the clock
// settles at more than five times the 30 ms margin instead of draining
// into it (the plain scaled budget drains it to nothing at 200 and above).
TEST(TimeBudget, SlowMoverNeverDrainsTheClock) {
  auto engine = fresh_engine();
  for (int32_t slow_mover : {MIN_SLOW_MOVER, 100, 200, 300, 500, MAX_SLOW_MOVER}) {
    int32_t clock = 10000, lowest = clock;
    for (int move = 0; move < 400; ++move) {
      clock -= budget_for(*engine, clock, 100, 0, slow_mover) + 20;
      lowest = std::min(lowest, clock);
      clock += 100;
    }
    EXPECT_GT(lowest, 150) << "slow mover " << slow_mover;
  }
}

// Start the clock `ago` milliseconds in the past, arm it as the root does
// once the first iteration is complete (`armed`), and check once.
bool stops_after(Engine& engine, int32_t ago, int32_t budget, bool armed = true) {
  engine.limits.stop = 0;
  engine.clock.budget_ms = budget;
  start_clock(engine);
  engine.clock.start_us -= (int64_t)ago * 1000;
  engine.clock.start_ms = (int32_t)((uint32_t)engine.clock.start_ms - (uint32_t)ago);
  if (armed) arm_clock(engine);
  check_time(engine);
  return engine.limits.stop != 0;
}

TEST(TimeCheck, StopsOnlyTimedSearchesAtTheirDeadline) {
  auto engine = fresh_engine();
  EXPECT_TRUE(stops_after(*engine, 200, 50));
  EXPECT_GE(engine->clock.elapsed_ms, 200);
  EXPECT_FALSE(stops_after(*engine, 200, 100000));
  EXPECT_TRUE(stops_after(*engine, 5, 0));
  // The deadline comes before the budget is spent, by the time the answer
  // takes to be written: at least a millisecond.
  EXPECT_TRUE(stops_after(*engine, 0, 1));
  EXPECT_LT(engine->clock.deadline_us, engine->clock.start_us + 1000);
  // A negative budget never ends the search.
  EXPECT_FALSE(stops_after(*engine, 100000, -1));
  // Before the first iteration is complete the clock ends nothing.
  EXPECT_FALSE(stops_after(*engine, 100000, 0, false));
  engine->limits.infinite = 1;
  EXPECT_FALSE(stops_after(*engine, 100000, 0));
  engine->limits.infinite = 0;
  engine->limits.ponder = 1;
  EXPECT_FALSE(stops_after(*engine, 100000, 0));
  EXPECT_GE(engine->clock.elapsed_ms, 100000);
}

TEST(TimeCheck, PonderhitRestartsTheClockWithTheSameBudget) {
  auto engine = fresh_engine();
  engine->limits.stop = 0;
  engine->limits.ponder = 1;
  engine->clock.budget_ms = 321;
  start_clock(*engine);
  engine->clock.start_us -= 5000000;
  engine->clock.start_ms = (int32_t)((uint32_t)engine->clock.start_ms - 5000u);
  arm_clock(*engine);
  check_time(*engine);
  ASSERT_FALSE(engine->limits.stop);
  const int32_t pondered = engine->clock.elapsed_ms;
  handle_command("ponderhit\n", *engine);
  EXPECT_EQ(engine->limits.ponder, 0);
  EXPECT_EQ(engine->clock.pondered_ms, pondered);
  EXPECT_EQ(engine->clock.elapsed_ms, 0);
  EXPECT_EQ(engine->clock.budget_ms, 321);
  EXPECT_LT((int32_t)((uint32_t)now_ms() - (uint32_t)engine->clock.start_ms), 1000);
  EXPECT_FALSE(engine->limits.stop);
  // The deadline moved with the clock: the budget is counted from now.
  const int64_t left = engine->clock.deadline_us - now_us();
  EXPECT_GT(left, 300000);
  EXPECT_LE(left, 321000);
  check_time(*engine);
  EXPECT_FALSE(engine->limits.stop);
  // Only the first eight letters are compared.
  engine->limits.ponder = 1;
  handle_command("ponderhi", *engine);
  EXPECT_EQ(engine->limits.ponder, 0);
}

}  // namespace
