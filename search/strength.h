// Weakened play for UCI_LimitStrength: a level derived from UCI_Elo caps the
// moves a search may make and has the answer chosen among several best lines
// with a random push, so that the engine plays at the requested rating.
#pragma once

#include <cstdint>

#include "search/engine.h"

// The UCI_Elo range, on the scale of Stockfish 15.1's own UCI_Elo at 10+0.1.
// At the top the engine plays at full single-thread strength; the default
// is the bottom, as a GUI that only checks UCI_LimitStrength expects.
constexpr int32_t STRENGTH_ELO_MIN = 1000;
constexpr int32_t STRENGTH_ELO_MAX = 1850;
constexpr int32_t STRENGTH_ELO_DEFAULT = STRENGTH_ELO_MIN;

// Lines a weakened search keeps to choose from (more when MultiPV asks).
constexpr int STRENGTH_LINES = 4;

// One point of the rating curve: below the top the search stops after
// `nodes` moves (times STRENGTH_LINES when it keeps several lines), and
// `weakness` (per mille) sets the random push; at weakness 0 the search
// keeps the requested lines only. Between two points nodes are
// interpolated geometrically, weakness linearly.
struct StrengthAnchor {
  int32_t elo;
  int32_t nodes;
  int32_t weakness;
};

// The curve, by ascending rating; the last point is the top of the range.
extern const StrengthAnchor STRENGTH_ANCHORS[];
extern const int STRENGTH_ANCHOR_COUNT;

// What a search at one rating may do; `limited` 0 is full strength.
struct StrengthLevel {
  int32_t limited;
  uint64_t node_cap;
  int32_t weakness;
};

// The level of a rating, clamped into the range; the top is full strength.
StrengthLevel strength_level(int32_t elo);

// The level the next search plays at: full strength unless the GUI has
// checked UCI_LimitStrength.
StrengthLevel strength_for_search(const EngineOptions& options);

// Search threads a "go" uses: one while the strength is limited (at every
// rating), else the Threads option.
int strength_threads(const EngineOptions& options);

// Internal MultiPV of a search: at least STRENGTH_LINES when the level has
// a push to choose with, else the requested count.
int strength_line_count(const StrengthLevel& level, int multipv);

// The line to play among `count` lines sorted best first: each line's score
// gets a push of its distance from the best times weakness / 1000 plus a
// random amount up to STRENGTH_SPREAD_CP x weakness / 1000, and the highest
// wins. A winning mate on the best line is always played. `random` is the
// state of the generator, advanced.
int strength_pick(const PvLine* lines, int count, int32_t weakness, uint64_t& random);

// Largest random push, in centipawns, at weakness 1000.
constexpr int32_t STRENGTH_SPREAD_CP = 200;

// The generator state shared by the searches of the dialogue: seeded from
// the clock on first use, so that games differ from run to run.
uint64_t& strength_random();
