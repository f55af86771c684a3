// Verification runs: positions in check with their evasions, and double
// pushes beside an enemy pawn with the en-passant verdict.
#pragma once

#include <cstdio>

#include "core/position.h"

#include <cstdint>

// What the runs since the last clear_verify_counts found: positions
// examined and blocks written (escapes: positions in check; epcheck: double
// pushes beside an enemy pawn, `possible` of them with en passant open),
// and whether the root's depth was refused ("ERROR").
struct VerifyCounts {
  int64_t examined;
  int64_t written;
  int64_t possible;
  bool refused;
};

extern VerifyCounts verify_counts;
void clear_verify_counts();

void check_escapes(int depth, int ply, Position& position, FILE* file);
void check_ep_flags(int depth, int ply, Position& position, FILE* file);
