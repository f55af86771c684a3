// The Engine record: the game position, the search state, the best lines,
// the "go" limits and the options. One instance lives for the whole process.
#pragma once

#include "core/movegen.h"
#include "core/position.h"
#include "eval/evaluate.h"

// Ply records, principal-variation rows and the move stack are sized for the
// deepest search: the main search stops at MAX_PLY - 1 and returns the static
// evaluation there.
constexpr int MAX_PLY = 128;
constexpr int MOVE_STACK_SIZE = 4096 + MAX_PLY * MAX_MOVES;
constexpr int MAX_LINES = 10;
constexpr int SEARCHMOVES_SIZE = 15;

struct SearchClock {
  int32_t budget_ms;
  int32_t start_ms;
  int32_t pondered_ms;
  int32_t elapsed_ms;
  // start_ms in microseconds of the same clock, and the moment the clock
  // ends the search: none (NO_DEADLINE) until the first iteration is
  // complete (search/timeman.h).
  int64_t start_us;
  int64_t deadline_us;
  // 1 once the deadline ends this search: armed while it is neither a
  // ponder nor an infinite search (or after "ponderhit"). Only such a
  // search tells how late answers come; one the GUI stopped does not.
  int32_t deadline_rules;
};

struct SearchPly {
  int32_t null_move_active;
  int32_t reducible;
  Move pv[MAX_PLY];
  Move killers[2];
  Move mate_killers[2];
  MoveList moves;
};

// Every counter of a search is 64 bits wide: a long analysis passes 2^32
// moves. The evaluation's four (EvalStats) are kept at the tail.
struct SearchStats {
  uint64_t node_count;
  uint64_t qnode_count;
  uint64_t cutoff_count;
  uint64_t cutoff_move_sum;
  uint64_t tt_hit_count;
  uint64_t tt_move_count;
  uint64_t iid_count;
  uint64_t null_try_count;
  uint64_t null_cutoff_count;
  uint64_t null_mate_count;
  uint64_t futility_count;
  uint64_t razor_count;
  uint64_t lmr_count;
  EvalStats eval;
};

struct PvLine {
  int32_t line_score;
  int32_t line_depth;
  Move line_pv[MAX_PLY];
  // How the line ends once completed from the table (search/line_walk.h).
  int32_t line_end;
};

// Every field is a signed 32-bit integer or flag, but for the node limit.
struct SearchLimits {
  int32_t wtime;
  int32_t btime;
  int32_t winc;
  int32_t binc;
  int32_t movestogo;
  int32_t mate;
  int32_t depth;
  int64_t nodes;  // 64 bits, like the node count it limits
  int32_t movetime;
  Move searchmoves[SEARCHMOVES_SIZE];
  int32_t ponder;
  int32_t infinite;
  int32_t debug;
  int32_t stop;
};

struct EngineOptions {
  int32_t multipv;
  int32_t fen_export;
  // GUI options beside the three of the identification block's first lines.
  int32_t uci_chess960;   // castling written king takes rook, as Chess960 GUIs read it
  int32_t ponder;         // announced so GUIs offer pondering; "go ponder" works regardless
  int32_t move_overhead;  // milliseconds kept off the clock for transmission lag
  int32_t threads;        // search threads, taking effect at the next "go" at the latest
  int32_t uci_limit_strength;  // play at the rating of uci_elo (search/strength.h)
  int32_t uci_elo;
  int32_t slow_mover;     // clock budget in percent of the plain one (100)
  int32_t show_wdl;       // score lines carry "wdl W D L"
  int32_t analyse_mode;   // the GUI analyses; accepted, changes nothing
};

// The notation of castling moves in the search output: king takes rook
// whenever the GUI plays Chess960, else the FEN_Export choice.
inline int output_notation(const EngineOptions& options) {
  return options.uci_chess960 ? DIALECT_SHREDDER : options.fen_export;
}

struct Engine {
  Position position;
  // search state, cleared by clear_search_state at every search start
  SearchClock clock;
  int32_t iteration_depth;
  // The deepest ply a node of the current iteration reached, quiescence
  // included ("seldepth"); the root sets it to 0 at every iteration.
  int32_t seldepth;
  int32_t root_material[2];
  MoveEntry move_stack[MOVE_STACK_SIZE];
  SearchPly plies[MAX_PLY];
  SearchStats stats;
  // not part of the search state
  PvLine lines[MAX_LINES];
  SearchLimits limits;
  EngineOptions options;
  // Move count at which the running search stops: "go nodes", else the
  // largest count. Set by the root at every search start.
  uint64_t node_limit;
  // Set when the node limit ended the search: an infinite or ponder search
  // then still waits for "stop" or "ponderhit" before it answers.
  int32_t node_limit_reached;
  // The search's elapsed_ms when standard input was last looked at.
  int32_t poll_ms;
  // The move count at which the progress line was last written.
  uint64_t info_line_nodes;
  // The undo-stack height of the position a running search started from,
  // so that commands run from the input poll can see that position; -1
  // while no search runs.
  int32_t root_undo_count;
  // When set the search writes nothing and reads no input (bench, tests).
  int32_t quiet;
  // 0 for the engine of the UCI dialogue (and the bench's), 1 and up for the
  // helper threads of a parallel search.
  int32_t thread_index;
  // The evaluation cache and pawn table this engine's search uses.
  EvalTables tables;
  // A Hash size (0: none) and a Clear Hash that arrived while helper
  // threads searched, applied once they have stopped.
  int32_t deferred_hash_mb;
  int32_t deferred_clear;
  // The lines of the last completed iteration of a weakened search, which
  // chooses its answer among them, and the deepest ply that iteration reached.
  PvLine completed_lines[MAX_LINES];
  int32_t completed_seldepth;
};

// Sets the search state (clock to stats) to zero.
void clear_search_state(Engine& engine);

// The same but for the move stack, whose entries every list writes before
// it reads them: what a helper thread clears at each search, so that many
// helpers start in little time.
void clear_search_records(Engine& engine);

// Brings a fresh (zeroed) Engine into its start state: limits, options,
// a table of the default size, cleared caches, reduction tables, start position.
void engine_startup(Engine& engine);
