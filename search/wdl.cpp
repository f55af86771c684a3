// The win/draw/loss model. The win chance is a logistic curve in the score
// whose centre and width are cubic polynomials in the material left; the
// loss chance is the same curve at the negated score, the draw chance what
// remains. The constants come from bench/wdl_fit.py.
#include "search/wdl.h"

#include <cmath>

#include "core/bitboard.h"

namespace {

// Centre (a) and width (b) of the curve as polynomials in the material
// divided by WDL_MATERIAL_SCALE, highest power first: fitted on 2030 games
// of self-play at 2+0.02 (217918 scored moves).
constexpr double WDL_A[4] = {-338.837296, 789.024750, -700.727652, 424.902168};
constexpr double WDL_B[4] = {-236.743911, 450.365060, -244.924781, 168.941667};
constexpr int WDL_MATERIAL_MIN = 17;
constexpr int WDL_MATERIAL_MAX = 78;
constexpr double WDL_MATERIAL_SCALE = 58.0;

// Per mille chance of a win at the given score: every intermediate goes
// through a volatile double, so that both programs round alike.
int32_t win_per_mille(int32_t score, double a, double b) {
  volatile double x = (a - (double)score) / b;
  volatile double e = std::exp(x);
  volatile double p = 1000.0 / (1.0 + e);
  return (int32_t)std::floor(p + 0.5);
}

}  // namespace

int wdl_material(const Position& p) {
  int m = 0;
  for (Color c = WHITE; c <= BLACK; c++) {
    m += pop_count(p.pieces[c][PAWN]) + 3 * pop_count(p.pieces[c][KNIGHT] | p.pieces[c][BISHOP]) +
         5 * pop_count(p.pieces[c][ROOK]) + 9 * pop_count(p.pieces[c][QUEEN]);
  }
  return m;
}

WdlChances wdl_for_score(int32_t score, int material) {
  if (material < WDL_MATERIAL_MIN) material = WDL_MATERIAL_MIN;
  if (material > WDL_MATERIAL_MAX) material = WDL_MATERIAL_MAX;
  const double m = material / WDL_MATERIAL_SCALE;
  const double a = ((WDL_A[0] * m + WDL_A[1]) * m + WDL_A[2]) * m + WDL_A[3];
  const double b = ((WDL_B[0] * m + WDL_B[1]) * m + WDL_B[2]) * m + WDL_B[3];
  // Beyond this the chances are 0 or 1000 anyway, and exp stays finite.
  if (score > 20000) score = 20000;
  if (score < -20000) score = -20000;
  WdlChances c;
  c.win = win_per_mille(score, a, b);
  c.loss = win_per_mille(-score, a, b);
  if (c.win + c.loss > 1000) c.loss = 1000 - c.win;
  c.draw = 1000 - c.win - c.loss;
  return c;
}

WdlChances wdl_for_mate(bool winning) {
  return winning ? WdlChances{1000, 0, 0} : WdlChances{0, 0, 1000};
}
