// The searches: root with iterative deepening, principal-variation and
// null-window search, quiescence, node-entry checks and the statistics report.
#pragma once

#include <cstdint>

#include "search/engine.h"

extern int32_t reduction_pv[64][64];
extern int32_t reduction_nw[64][64];
void build_reduction_tables();

// Runs one "go": searches engine.position and writes the info lines and
// exactly one "bestmove" (for infinite/ponder searches after stop/ponderhit).
void search_root(Engine& engine);

void print_statistics(Engine& engine);
