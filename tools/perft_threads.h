// Threaded perft: the workers and the table that perft_configure
// (tools/perft.h) sets up, and the walk from ply 0 that shares the root
// moves among them.
#pragma once

#include <cstdio>

#include "core/position.h"

// Whether perft_configure asked for threads or a table: a walk from ply 0
// then runs through threaded_walk.
bool perft_threads_configured();

// A walk from ply 0 on the configured threads, with the table if any,
// counting into perft_plies; the root lines, with each root move's time
// summed over the threads, are written to stream once every thread is done.
void threaded_walk(int depth, Position& position, FILE* stream);
