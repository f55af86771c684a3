// The win/draw/loss model of the score lines: the chances, in per mille, that
// the side to move wins, draws or loses, given the score and the material
// left, fitted on the engine's own games (bench/wdl_fit.py).
#pragma once

#include <cstdint>

#include "core/position.h"

struct WdlChances {
  int32_t win;
  int32_t draw;
  int32_t loss;
};

// The material the model reads: pawns 1, knights and bishops 3, rooks 5,
// queens 9, both colours together (78 at the start).
int wdl_material(const Position& position);

// The chances for a centipawn score at the given material. The win chance
// rises and the loss chance falls with the score; the three sum to 1000.
WdlChances wdl_for_score(int32_t score, int material);

// A draw the rules decide (stalemate, a repetition, no material to mate with):
// certain, whatever the material.
constexpr WdlChances WDL_RULED_DRAW = {0, 1000, 0};

// A mate for the side to move (winning true) or against it: 1000 0 0 or 0 0 1000.
WdlChances wdl_for_mate(bool winning);
