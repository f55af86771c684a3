// The strength limit's rating curve and its choice among lines.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "search/search.h"
#include "search/strength.h"

namespace {

TEST(StrengthCurve, MonotoneInsideTheRangeAndFullAtTheTop) {
  for (int i = 0; i + 1 < STRENGTH_ANCHOR_COUNT; ++i) {
    EXPECT_LT(STRENGTH_ANCHORS[i].elo, STRENGTH_ANCHORS[i + 1].elo);
    EXPECT_GT(STRENGTH_ANCHORS[i].nodes, 0);
  }
  EXPECT_EQ(STRENGTH_ANCHORS[0].elo, STRENGTH_ELO_MIN);
  EXPECT_EQ(STRENGTH_ANCHORS[STRENGTH_ANCHOR_COUNT - 1].elo, STRENGTH_ELO_MAX);
  StrengthLevel previous = strength_level(STRENGTH_ELO_MIN - 500);
  EXPECT_EQ(previous.node_cap, strength_level(STRENGTH_ELO_MIN).node_cap);
  // Nodes per kept line grow with the rating.
  auto per_line = [](const StrengthLevel& level) {
    return level.node_cap / (uint64_t)(level.weakness > 0 ? STRENGTH_LINES : 1);
  };
  for (int elo = STRENGTH_ELO_MIN; elo < STRENGTH_ELO_MAX; elo += 10) {
    SCOPED_TRACE(elo);
    const StrengthLevel level = strength_level(elo);
    EXPECT_EQ(level.limited, 1);
    EXPECT_GE(per_line(level), per_line(previous));
    EXPECT_LE(level.weakness, previous.weakness);
    EXPECT_GE(level.weakness, 0);
    EXPECT_LT(level.weakness, 1000);
    previous = level;
  }
  for (int elo : {STRENGTH_ELO_MAX, STRENGTH_ELO_MAX + 100}) {
    const StrengthLevel top = strength_level(elo);
    EXPECT_EQ(top.limited, 0);
    EXPECT_EQ(top.node_cap, UINT64_MAX);
    EXPECT_EQ(top.weakness, 0);
  }
  // Only a checked UCI_LimitStrength limits anything, and it always means
  // one thread.
  EngineOptions options{};
  options.threads = 8;
  options.uci_elo = STRENGTH_ELO_MIN;
  EXPECT_EQ(strength_for_search(options).limited, 0);
  EXPECT_EQ(strength_threads(options), 8);
  options.uci_limit_strength = 1;
  EXPECT_EQ(strength_for_search(options).limited, 1);
  EXPECT_EQ(strength_threads(options), 1);
  options.uci_elo = STRENGTH_ELO_MAX;
  EXPECT_EQ(strength_threads(options), 1);
  EXPECT_EQ(strength_line_count(strength_level(STRENGTH_ELO_MIN), 1), STRENGTH_LINES);
  EXPECT_EQ(strength_line_count(strength_level(STRENGTH_ELO_MIN), 6), 6);
  EXPECT_EQ(strength_line_count(strength_level(STRENGTH_ELO_MAX), 1), 1);
}

// Four lines with the given scores, each with a one-move line of its own.
void fill_lines(PvLine* lines, const int32_t* scores, int count) {
  for (int i = 0; i < count; ++i) {
    std::memset(&lines[i], 0, sizeof lines[i]);
    lines[i].line_score = scores[i];
    lines[i].line_depth = 5;
    lines[i].line_pv[0] = (Move)(0x1000 + i);
  }
}

TEST(StrengthPick, PushGrowsWithWeaknessAndSparesMatesAndBlunders) {
  PvLine lines[4];
  uint64_t random = 12345;
  struct Case {
    int32_t scores[4];
    int32_t weakness;
    int lowest_seen;   // every line up to this one is played at least once
    int highest_seen;  // no line after this one is ever played
  };
  const Case cases[] = {
      {{30, 20, 10, 0}, 0, 0, 0},             // no weakness: always the best
      {{30, 25, 20, 15}, 900, 3, 3},          // close lines, weak level: all of them
      {{50, 40, -900, -950}, 300, 1, 1},      // a queen down is never worth the push
      {{MATE_VALUE - 3, 40, 30, 20}, 990, 0, 0},  // a winning mate is always played
      {{0, -10, -MATE_VALUE + 4, -MATE_VALUE + 2}, 700, 1, 1},  // mated lines stay out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weakness);
    fill_lines(lines, c.scores, 4);
    std::set<int> seen;
    for (int trial = 0; trial < 2000; ++trial) seen.insert(strength_pick(lines, 4, c.weakness, random));
    EXPECT_EQ(*seen.rbegin(), c.highest_seen);
    for (int i = 0; i <= c.lowest_seen; ++i) EXPECT_EQ(seen.count(i), 1u) << i;
  }
  // A line without a move is never played, however close its score.
  int32_t scores[4] = {10, 10, 10, 10};
  fill_lines(lines, scores, 4);
  lines[2].line_pv[0] = 0;
  for (int trial = 0; trial < 500; ++trial) EXPECT_NE(strength_pick(lines, 4, 900, random), 2);
  EXPECT_EQ(strength_pick(lines, 1, 900, random), 0);
}

}  // namespace
