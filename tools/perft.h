// Perft with per-kind counters and the timing of generation and make/unmake;
// optionally on several threads sharing the root moves and with a table of
// counts by position and remaining depth. The modes' entry points: the
// report and divide (tools/perft.cpp), the threads and table's set-up
// (tools/perft_threads.cpp) and "go perft" (tools/go_perft.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/movegen.h"
#include "core/position.h"

constexpr int PERFT_MAX_PLY = 20;

// Per-ply counters of the walk; all[p] is the perft number of depth p + 1.
struct PerftPly {
  int64_t all;
  int64_t quiet;
  int64_t captures;
  int64_t promotions;
  int64_t castles;
  int64_t en_passant;
  int64_t checks;
  int64_t movegen_ms;
  int64_t setmove_ms;
  MoveList list;
};

extern PerftPly perft_plies[PERFT_MAX_PLY];

// The move buffer shared by the diagnostics, holding the lists of every ply
// of the deepest walk at once: the list of ply 0 starts at its beginning,
// the list of ply p where the list of ply p - 1 ends.
constexpr int PERFT_MOVE_BUFFER_SIZE = PERFT_MAX_PLY * MAX_MOVES;
extern MoveEntry perft_moves[PERFT_MOVE_BUFFER_SIZE];

// Limits of the perft modes' optional THREADS and HASH_MB arguments. A
// 32-bit program has a smaller address space for its table.
constexpr int PERFT_MAX_THREADS = 64;
constexpr int PERFT_MAX_TABLE_MB = sizeof(void*) >= 8 ? 8192 : 1024;

// Sets how the perft walks of ply 0 run from now on: `threads` (clamped to
// 1..PERFT_MAX_THREADS) share the root moves, and a table of `table_mb`
// megabytes (none for 0 or below, at most PERFT_MAX_TABLE_MB, rounded down
// to a power of two) keeps the counts of positions already walked. When the
// memory cannot be had, the table is halved until it can, or there is none,
// and the thread count drops to what the workers' memory allows; either is
// said on standard error. perft_configure(1, 0), the start state, frees
// everything and walks plainly, on one thread without a table.
void perft_configure(int threads, int table_mb);

// Clears the nine counters of every ply record.
void clear_perft_counters();

// Walks the tree below position to `depth`, adding to the records of plies
// `ply` onward; at ply 0 it writes one line per root move to stream. Walks
// nothing when depth is 0 or below or ply + depth exceeds PERFT_MAX_PLY.
// A walk from ply 0 runs as perft_configure set; its counts are the same
// either way, and its time columns are then summed over the threads.
void perft_timed(int depth, int ply, Position& position, FILE* stream);

// The perft report: board, per-root-move lines, move table and speed table.
// A depth above PERFT_MAX_PLY prints "ERROR" and nothing else, and gives
// false; a depth of 0 or below prints the board and tables without rows.
bool perft_report(int depth, Position& position);

// The count of the last report's walk of `depth`: the leaves, 1 for a
// depth of 0 or below (the position itself).
int64_t perft_leaves(int depth);

// The "perft" mode: the report, then "Nodes searched: N" with the count.
// False when the depth is refused.
bool perft_mode(int depth, Position& position);

// The "divide" mode: a perft report of depth - 1 after each root move, then
// one "move: count" line per root move and "Nodes searched: N" with the
// total. A depth above PERFT_MAX_PLY prints "ERROR" and nothing else, and
// gives false.
bool divide(int depth, Position& position);

// The move and speed tables of plies 0 to depth - 1 (shared with the perft
// suite); `gap` is what separates them ("\n\n" for perft, "\n" for the
// suite). A speed whose time sum is 0 is printed as "-".
void print_perft_tables(FILE* stream, int depth, const char* gap);

// "go perft DEPTH" of the UCI dialogue (tools/go_perft.cpp): on a copy of
// `position`, one "move: count" line per root move (move text in
// `notation`, without the trailing blank), a blank line and
// "Nodes searched: N" with the total, on standard output. A depth outside
// 1..PERFT_MAX_PLY is ignored. Every millisecond or so it calls
// `interrupted` (when set); once that returns true the count ends at once
// and prints nothing more.
void go_perft(int depth, const Position& position, int notation, bool (*interrupted)());
