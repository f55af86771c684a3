// Verification runs: positions in check with their evasions, and double
// pushes beside an enemy pawn with the en-passant verdict.
#pragma once

#include <cstdio>

#include "core/position.h"

void check_escapes(int depth, int ply, Position& position, FILE* file);
void check_ep_flags(int depth, int ply, Position& position, FILE* file);
