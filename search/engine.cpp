// The Engine record's start state and search state.
#include "search/engine.h"

#include <cstring>

#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/timeman.h"
#include "search/tt.h"

// Zeroes one raw byte span, so the declaration order in Engine decides what is cleared: a field
// placed between clock and stats is wiped at every search start, while one placed after stats,
// such as lines or options, survives.
void clear_search_state(Engine& engine) {
  char* first = reinterpret_cast<char*>(&engine.clock);
  // One past stats, so the evaluation counters at its tail are cleared too.
  char* past = reinterpret_cast<char*>(&engine.stats + 1);
  memset(first, 0, (size_t)(past - first));
}

// Clears two spans around move_stack. This relies on plies directly following it: a field declared
// between the two would keep its old value here.
void clear_search_records(Engine& engine) {
  char* first = reinterpret_cast<char*>(&engine.clock);
  char* stack = reinterpret_cast<char*>(&engine.move_stack);
  char* plies = reinterpret_cast<char*>(&engine.plies);
  char* past = reinterpret_cast<char*>(&engine.stats + 1);
  memset(first, 0, (size_t)(stack - first));
  memset(plies, 0, (size_t)(past - plies));
}

// Fields not assigned here, such as quiet, thread_index and deferred_hash_mb, keep the zero the
// caller's record came with.
void engine_startup(Engine& engine) {
  SearchLimits& limits = engine.limits;
  limits.wtime = limits.btime = limits.winc = limits.binc = 0;
  limits.movestogo = limits.mate = limits.depth = limits.nodes = limits.movetime = 0;
  limits.searchmoves[0] = 0;
  limits.ponder = limits.infinite = 0;
  limits.stop = 1;
  engine.root_undo_count = -1;

  engine.options.multipv = 1;
  engine.options.fen_export = 0;
  engine.options.uci_chess960 = 0;
  engine.options.ponder = 0;
  engine.options.move_overhead = DEFAULT_MOVE_OVERHEAD;
  engine.options.threads = 1;
  engine.options.uci_limit_strength = 0;
  engine.options.uci_elo = STRENGTH_ELO_DEFAULT;
  engine.options.slow_mover = DEFAULT_SLOW_MOVER;
  engine.options.show_wdl = 0;
  engine.options.analyse_mode = 0;
  limits.debug = 0;

  // The size the Hash option announces as its default, so a GUI that never
  // sends the option gets what it was told.
  tt_free();
  tt_resize(DEFAULT_HASH_MB);

  engine.tables = main_eval_tables();
  eval_cache_clear();
  pawn_table_clear();
  build_reduction_tables();
  set_start_position(engine.position);
}
