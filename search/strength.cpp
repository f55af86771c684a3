// The rating curve of UCI_Elo and the choice of a weakened search's move.
#include "search/strength.h"

#include <chrono>
#include <cmath>

#include "search/search.h"

// Fitted by matches at 10+0.1 against Stockfish 15.1 at the same UCI_Elo
// (1400 to 1800) and against this engine 200 points higher (below 1400);
// the top is full strength's rating from matches against Stockfish levels
// around it (bench/elo_top.py). The README keeps the table of those matches.
const StrengthAnchor STRENGTH_ANCHORS[] = {
    {1000, 250, 220},
    {1200, 550, 145},
    {1400, 1000, 100},
    {1600, 7400, 40},
    {1800, 100000, 0},
    {STRENGTH_ELO_MAX, 400000, 0},
};
const int STRENGTH_ANCHOR_COUNT = (int)(sizeof STRENGTH_ANCHORS / sizeof STRENGTH_ANCHORS[0]);

StrengthLevel strength_level(int32_t elo) {
  StrengthLevel level = {0, UINT64_MAX, 0};
  if (elo >= STRENGTH_ELO_MAX) return level;
  const StrengthAnchor* a = STRENGTH_ANCHORS;
  if (elo < a[0].elo) elo = a[0].elo;
  int i = 0;
  while (i + 2 < STRENGTH_ANCHOR_COUNT && elo >= a[i + 1].elo) ++i;
  const double t = (double)(elo - a[i].elo) / (double)(a[i + 1].elo - a[i].elo);
  const double nodes = a[i].nodes * std::pow((double)a[i + 1].nodes / a[i].nodes, t);
  level.limited = 1;
  level.weakness = (int32_t)std::lround(a[i].weakness + (a[i + 1].weakness - a[i].weakness) * t);
  // Every kept line needs about the nodes of a single-line search to reach
  // the same depth, so the level plays alike on either side of weakness 0.
  const int line_cost = level.weakness > 0 ? STRENGTH_LINES : 1;
  level.node_cap = (uint64_t)std::llround(nodes) * (uint64_t)line_cost;
  return level;
}

StrengthLevel strength_for_search(const EngineOptions& options) {
  if (!options.uci_limit_strength) return StrengthLevel{0, UINT64_MAX, 0};
  return strength_level(options.uci_elo);
}

int strength_threads(const EngineOptions& options) {
  return options.uci_limit_strength ? 1 : options.threads;
}

int strength_line_count(const StrengthLevel& level, int multipv) {
  if (level.limited && level.weakness > 0 && multipv < STRENGTH_LINES) return STRENGTH_LINES;
  return multipv;
}

namespace {

// Mate scores count as a large material edge, so that distances stay small
// enough for the arithmetic and a mated line still ranks last.
inline int64_t bounded(int32_t score) {
  const int32_t BOUND = 4000;
  return score > BOUND ? BOUND : score < -BOUND ? -BOUND : score;
}

// xorshift64*: the next value of the generator.
inline uint64_t next_random(uint64_t& state) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return state * 0x2545F4914F6CDD1DULL;
}

}  // namespace

int strength_pick(const PvLine* lines, int count, int32_t weakness, uint64_t& random) {
  if (count <= 1 || weakness <= 0 || lines[0].line_score >= MATE_REPORT_BOUND) return 0;
  const int64_t top = bounded(lines[0].line_score);
  const int64_t spread = (int64_t)STRENGTH_SPREAD_CP * weakness / 1000 + 1;
  int choice = 0;
  int64_t choice_value = INT64_MIN;
  for (int i = 0; i < count; ++i) {
    if (!lines[i].line_pv[0]) continue;
    const int64_t score = bounded(lines[i].line_score);
    const int64_t push = (top - score) * weakness / 1000 + (int64_t)(next_random(random) >> 33) % spread;
    if (score + push > choice_value) {
      choice_value = score + push;
      choice = i;
    }
  }
  return choice;
}

uint64_t& strength_random() {
  static uint64_t state = 0;
  if (state == 0) {
    const uint64_t a = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
    const uint64_t b = (uint64_t)std::chrono::system_clock::now().time_since_epoch().count();
    state = (a * 0x9E3779B97F4A7C15ULL) ^ b ^ (uint64_t)(uintptr_t)&state;
    if (state == 0) state = 0x9E3779B97F4A7C15ULL;
  }
  return state;
}
