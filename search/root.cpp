// Root search with iterative deepening and MultiPV, the UCI reports of a
// search, its "bestmove" answer and the statistics report.
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/makemove.h"
#include "core/move_text.h"
#include "core/movegen.h"
#include "search/line_walk.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "search/wdl.h"
#include "core/output.h"
#include "uci/uci.h"

namespace {

// One UCI message, assembled in full and written with a single call.
struct OutLine {
  char text[MAX_PLY * 6 + 256];
  int length;
};

void out_start(OutLine& out) {
  out.length = 0;
  out.text[0] = 0;
}

void out_add(OutLine& out, const char* s) {
  const int room = (int)sizeof(out.text) - 1 - out.length;
  int n = (int)std::strlen(s);
  if (n > room) n = room;
  std::memcpy(out.text + out.length, s, (size_t)n);
  out.length += n;
  out.text[out.length] = 0;
}

void out_number(OutLine& out, int64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", (long long)value);
  out_add(out, buffer);
}

// The move's text without the blank that stands in for a missing promotion.
void out_move(OutLine& out, const Engine& engine, Move m) {
  char text[8];
  move_to_text(text, m, engine.position, output_notation(engine.options));
  if (text[4] == ' ') text[4] = 0;
  out_add(out, text);
}

// " nps N hashfull H", as the periodic line computes them.
void out_speed(OutLine& out, const Engine& engine) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " nps %.0f hashfull %.0f", search_nps(engine), tt_hashfull());
  out_add(out, buffer);
}

// " wdl W D L", the model's chances for the side to move, when UCI_ShowWDL is on.
void out_wdl(OutLine& out, const Engine& engine, const WdlChances& chances) {
  if (!engine.options.show_wdl) return;
  out_add(out, " wdl ");
  out_number(out, chances.win);
  out_add(out, " ");
  out_number(out, chances.draw);
  out_add(out, " ");
  out_number(out, chances.loss);
}

void out_send(const OutLine& out) { send_output(out.text, (size_t)out.length); }

}  // namespace

uint64_t search_nodes(const Engine& engine) { return engine.stats.node_count + threads_nodes(); }

namespace {

void reset_lines(Engine& engine) {
  for (int i = 0; i < MAX_LINES; ++i) {
    PvLine& line = engine.lines[i];
    line.line_score = -MATE_VALUE;
    line.line_depth = 0;
    std::memset(line.line_pv, 0, sizeof line.line_pv);
    line.line_end = LINE_OPEN;
  }
}

// Stores root move m with score v found at depth d in place of the
// lowest-ranked of the first `count` lines, then re-sorts them.
void record_root_move(Engine& engine, int count, Move m, int32_t v, int d) {
  Move* row = engine.plies[0].pv;
  const Move* child = engine.plies[1].pv;
  row[0] = m;
  for (int i = 1; i < MAX_PLY; ++i) {
    row[i] = child[i];
    if (!child[i]) break;
  }
  PvLine* lines = engine.lines;
  int choice = 0;
  for (int i = 1; i < count; ++i)
    if (lines[i].line_depth < lines[choice].line_depth ||
        (lines[i].line_depth == lines[choice].line_depth &&
         lines[i].line_score < lines[choice].line_score))
      choice = i;
  lines[choice].line_score = v;
  lines[choice].line_depth = d;
  std::memcpy(lines[choice].line_pv, row, sizeof lines[choice].line_pv);
  lines[choice].line_end = LINE_OPEN;
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = count - 1; i >= 1; --i) {
      const PvLine& a = lines[i - 1];
      const PvLine& b = lines[i];
      if (b.line_depth > a.line_depth ||
          (b.line_depth == a.line_depth && b.line_score > a.line_score)) {
        PvLine t = lines[i - 1];
        lines[i - 1] = lines[i];
        lines[i] = t;
        swapped = true;
      }
    }
  }
}

// Stable sort of the root list by score, highest first.
void sort_root_moves(MoveList& list) {
  const int n = (int)move_count(list);
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = n - 1; i >= 1; --i) {
      if (list.begin[i - 1].score < list.begin[i].score) {
        const MoveEntry t = list.begin[i - 1];
        list.begin[i - 1] = list.begin[i];
        list.begin[i] = t;
        swapped = true;
      }
    }
  }
}

// One score line of an iteration that reached ply `seldepth`, tagged
// "multipv N" when number is above 0.
void report_line(Engine& engine, const PvLine& line, int seldepth, int number) {
  if (engine.quiet) return;
  const int32_t s = line.line_score;
  OutLine out;
  out_start(out);
  int limit = MAX_PLY;
  if (s >= MATE_REPORT_BOUND || s <= -MATE_REPORT_BOUND) {
    const int k = s > 0 ? MATE_VALUE - s : s + MATE_VALUE;
    out_add(out, "info score mate ");
    out_number(out, s > 0 ? (k + 1) / 2 : -(k / 2));
    out_wdl(out, engine, wdl_for_mate(s > 0));
    limit = k > 0 ? k : 1;
  } else {
    out_add(out, "info score cp ");
    out_number(out, s);
    // A line that ends in a draw the rules decide, and scores as one, is a
    // certain draw, whatever the model says of the score.
    const bool ruled_draw =
        s == 0 && (line.line_end == LINE_DRAWN || line.line_end == LINE_REPEATS);
    out_wdl(out, engine,
            ruled_draw ? WDL_RULED_DRAW : wdl_for_score(s, wdl_material(engine.position)));
  }
  out_add(out, " depth ");
  out_number(out, line.line_depth);
  // A table entry that answers a node stands for the plies searched below
  // it, so the report is never below the line's depth.
  out_add(out, " seldepth ");
  out_number(out, seldepth > line.line_depth ? seldepth : line.line_depth);
  out_add(out, " nodes ");
  out_number(out, (int64_t)search_nodes(engine));
  out_add(out, " time ");
  out_number(out, engine.clock.elapsed_ms);
  out_speed(out, engine);
  if (number > 0) {
    out_add(out, " multipv ");
    out_number(out, number);
  }
  out_add(out, " pv");
  for (int j = 0; j < limit && j < MAX_PLY && line.line_pv[j]; ++j) {
    out_add(out, " ");
    out_move(out, engine, line.line_pv[j]);
  }
  out_add(out, "\n");
  out_send(out);
}

// The score lines of a completed iteration; `tagged` says whether they
// carry "multipv N" (taken from the option as it was when the iteration
// began, so one report never mixes the two forms).
void report_iteration(Engine& engine, int count, bool tagged) {
  for (int i = 0; i < count; ++i)
    report_line(engine, engine.lines[i], engine.seldepth, tagged ? i + 1 : 0);
}

// Move-stack room for the checks made at the root between searches of its
// moves: above the root list, which holds at most MAX_MOVES entries.
inline MoveEntry* root_scratch(Engine& engine) { return engine.move_stack + MAX_MOVES; }

// Whether `reply` is a legal move after `move` in the engine's position.
bool legal_reply(Engine& engine, Move move, Move reply) {
  Position& pos = engine.position;
  make_move(pos, move);
  const bool found = is_legal_move(pos, reply, root_scratch(engine));
  unmake_move(pos);
  return found;
}

// Completes the first `count` lines from the table (search/line_walk.h).
void walk_lines(Engine& engine, PvLine* lines, int count) {
  for (int i = 0; i < count; ++i)
    lines[i].line_end = walk_line(engine.position, lines[i].line_pv, root_scratch(engine));
}

// The one "bestmove" of a search; best 0 means the position has no move.
void answer(Engine& engine, Move best, Move ponder) {
  if (!engine.quiet) {
    OutLine out;
    out_start(out);
    if (!best) {
      out_add(out, "bestmove 0000\n");
    } else {
      out_add(out, "bestmove ");
      out_move(out, engine, best);
      if (ponder && legal_reply(engine, best, ponder)) {
        out_add(out, " ponder ");
        out_move(out, engine, ponder);
      }
      out_add(out, "\n");
    }
    out_send(out);
    if (engine.limits.debug) print_statistics(engine);
  }
  engine.limits.stop = 1;
  engine.root_undo_count = -1;
}

// An infinite or ponder search that has nothing left to search waits here,
// without spinning, for "stop", "ponderhit", "quit" or the end of input.
void wait_for_release(Engine& engine) {
  if (engine.quiet) return;
  SearchLimits& limits = engine.limits;
  while (!limits.stop && (limits.ponder || limits.infinite) && !input_closed)
    poll_input_wait(engine, 100);
}

// Keeps only the root moves named by "searchmoves"; an empty selection
// keeps them all.
void filter_root_moves(Engine& engine, MoveList& list) {
  const Move* wanted = engine.limits.searchmoves;
  if (!wanted[0]) return;
  MoveEntry* kept = list.begin;
  for (MoveEntry* it = list.begin; it != list.end; ++it) {
    bool named = false;
    for (int i = 0; i < SEARCHMOVES_SIZE && wanted[i]; ++i)
      if (wanted[i] == it->move) named = true;
    if (named) *kept++ = *it;
  }
  if (kept != list.begin) list.end = kept;
}

void answer_no_move(Engine& engine) {
  if (!engine.quiet) {
    OutLine out;
    out_start(out);
    out_add(out, engine.position.in_check ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    out_wdl(out, engine, engine.position.in_check ? wdl_for_mate(false) : WDL_RULED_DRAW);
    out_add(out, "\n");
    out_send(out);
  }
  wait_for_release(engine);
  answer(engine, 0, 0);
}

// The root move list of a search, in generation order with scores 0,
// "searchmoves" applied; returns the number of moves.
int generate_root_moves(Engine& engine) {
  Position& pos = engine.position;
  MoveList& list = engine.plies[0].moves;
  init_move_list(list, engine.move_stack, pos);
  generate_all(list);
  filter_root_moves(engine, list);
  const int count = (int)move_count(list);
  list.total = list.select_limit = (uint32_t)count;
  for (MoveEntry* it = list.begin; it != list.end; ++it) it->score = 0;
  return count;
}

// Lines an iteration keeps: the MultiPV value within 1..MAX_LINES, and no
// more than there are root moves.
int line_count(int multipv, int moves) {
  int lines = multipv;
  if (lines < 1) lines = 1;
  if (lines > MAX_LINES) lines = MAX_LINES;
  return lines < moves ? lines : moves;
}

// Root entries of the kept lines are ordered above this; subtree sizes below.
constexpr int32_t LINE_ORDER = INT32_MAX - MAX_LINES;

// One iteration of depth d over the root list: the first `lines` moves get
// exact scores with the full window; every later one is tried with a null
// window against the lowest of the kept lines, and one that beats it is
// searched again with the full window and takes that line's place. A quiet
// move is tried reduced first only with one line: with several, a reduced
// test would leave out moves that score above the lowest line. Root entries
// get the size of their subtree as their order for the next iteration.
// False when the search was stopped midway.
bool search_iteration(Engine& engine, int d, int lines) {
  Position& pos = engine.position;
  SearchLimits& limits = engine.limits;
  MoveList& list = engine.plies[0].moves;
  const int count = (int)move_count(list);
  int32_t alpha = -MATE_VALUE;
  uint64_t snapshot = engine.stats.node_count;
  engine.seldepth = 0;
  for (int n = 1; n <= count; ++n) {
    MoveEntry& entry = list.begin[n - 1];
    const Move m = entry.move;
    if (!engine.quiet) {
      OutLine out;
      out_start(out);
      out_add(out, "info currmovenumber ");
      out_number(out, n);
      out_add(out, " currmove ");
      out_move(out, engine, m);
      out_add(out, "\n");
      out_send(out);
    }
    engine.stats.node_count += 1;
    make_move(pos, m);
    if (n <= lines) {
      const int32_t v = -search_pv(engine, -MATE_VALUE, -alpha, 1, d - 1);
      if (!limits.stop) {
        record_root_move(engine, lines, m, v, d);
        if (n == lines) alpha = engine.lines[lines - 1].line_score;
      }
    } else {
      int r = 0;
      if (lines == 1 && !pos.in_check && !move_captured(m)) {
        r = reduction_pv[d][n - 1 < 63 ? n - 1 : 63];
        if (r > d - 1) r = d - 1;
      }
      int32_t v = -search_null_window(engine, -alpha, 1, d - 1 - r);
      if (r > 0 && v > alpha) v = -search_null_window(engine, -alpha, 1, d - 1);
      if (!limits.stop && v > alpha) {
        v = -search_pv(engine, -MATE_VALUE, MATE_VALUE, 1, d - 1);
        if (!limits.stop && v > alpha) {
          record_root_move(engine, lines, m, v, d);
          alpha = engine.lines[lines - 1].line_score;
        }
      }
    }
    unmake_move(pos);
    if (limits.stop) return false;
    const uint64_t subtree = engine.stats.node_count - snapshot;
    entry.score = subtree < (uint64_t)LINE_ORDER ? (int32_t)subtree : LINE_ORDER - 1;
    snapshot = engine.stats.node_count;
  }
  return true;
}

// After a completed iteration the moves of the kept lines go first in the
// next one, in the order of the lines; the rest stay ordered by subtree size.
void order_line_moves(Engine& engine, int lines) {
  MoveList& list = engine.plies[0].moves;
  for (int i = 0; i < lines; ++i)
    for (MoveEntry* it = list.begin; it != list.end; ++it)
      if (it->move == engine.lines[i].line_pv[0]) it->score = INT32_MAX - i;
}

// Ends a search: the helpers stop, a helper's deeper completed iteration
// (its lines reported together) replaces the main thread's, and the answer
// is written; then options that had to wait for the helpers take effect.
void finish_search(Engine& engine, int completed, Move best, Move ponder) {
  threads_stop_search();
  const HelperResult* deeper = threads_deeper_result(completed);
  if (deeper) {
    // The helper's lines are completed here, from the table as the search left it.
    PvLine lines[MAX_LINES];
    std::memcpy(lines, deeper->lines, sizeof(PvLine) * (size_t)deeper->count);
    walk_lines(engine, lines, deeper->count);
    for (int i = 0; i < deeper->count; ++i)
      report_line(engine, lines[i], deeper->seldepth, deeper->tagged ? i + 1 : 0);
    best = lines[0].line_pv[0];
    ponder = lines[0].line_pv[1];
  }
  answer(engine, best, ponder);
  note_answer_time(engine);
  apply_deferred_options(engine);
}

// What a weakened search keeps of its last completed iteration: `count`
// lines in completed_lines, of which the first `shown` were reported,
// tagged "multipv N" or not.
struct KeptLines {
  int count;
  int shown;
  bool tagged;
};

// A weakened search's answer: a line of the last completed iteration chosen
// by the level's push. When that line was not reported (the search keeps
// more lines than MultiPV asks for), its score line is written last, as the
// only line with MultiPV 1 or as the last of the lines, so that the answer
// is one of the lines the GUI shows. Being a kept line beyond the reported
// ones it scores no more than any of them, so the lines stay in order.
void choose_weakened(Engine& engine, const StrengthLevel& level, const KeptLines& kept,
                     Move* best, Move* ponder) {
  const int pick =
      strength_pick(engine.completed_lines, kept.count, level.weakness, strength_random());
  if (pick == 0) return;
  const PvLine& line = engine.completed_lines[pick];
  if (pick >= kept.shown)
    report_line(engine, line, engine.completed_seldepth, kept.tagged ? kept.shown : 0);
  *best = line.line_pv[0];
  *ponder = line.line_pv[1];
}

}  // namespace

void search_root(Engine& engine) {
  Position& pos = engine.position;
  SearchLimits& limits = engine.limits;
  clear_search_state(engine);
  start_clock(engine);
  threads_forget_search();
  reset_lines(engine);
  tt_new_search();
  engine.root_material[0] = pos.material[0];
  engine.root_material[1] = pos.material[1];
  set_budget(engine);
  // A search limited only by depth, nodes or mate has no time limit.
  const bool clock_given =
      limits.wtime || limits.btime || limits.winc || limits.binc || limits.movetime;
  if (!clock_given && (limits.depth > 0 || limits.nodes > 0 || limits.mate > 0))
    engine.clock.budget_ms = INT32_MAX;
  engine.node_limit = limits.nodes > 0 ? (uint64_t)limits.nodes : UINT64_MAX;
  // A weakened search's node cap takes effect once the first iteration is
  // complete, so that it always has lines to choose from.
  const StrengthLevel level = strength_for_search(engine.options);
  engine.node_limit_reached = 0;
  engine.poll_ms = 0;
  engine.info_line_nodes = 0;
  const int max_depth = limits.depth > 0 && limits.depth < MAX_DEPTH ? limits.depth : MAX_DEPTH;

  // The search adds fewer than MAX_PLY records on top of the game; records
  // older than the last irreversible move are not needed.
  if (pos.undo_count > UNDO_DEPTH - MAX_PLY) {
    const int keep = pos.halfmove_clock < UNDO_DEPTH / 2 ? pos.halfmove_clock : UNDO_DEPTH / 2;
    drop_old_undo_records(pos, keep);
  }

  engine.root_undo_count = pos.undo_count;
  const int count = generate_root_moves(engine);
  if (count == 0) {
    answer_no_move(engine);
    return;
  }
  MoveList& list = engine.plies[0].moves;

  Move best = 0;
  Move ponder = 0;
  int completed = 0;
  KeptLines kept = {0, 0, false};  // of a weakened search
  for (int d = 1; d <= max_depth; ++d) {
    sort_root_moves(list);
    engine.iteration_depth = d;
    const int multipv = engine.options.multipv;
    const int shown = line_count(multipv, count);
    // A weakened search keeps more lines than it reports, to choose from.
    const int lines = line_count(strength_line_count(level, shown), count);
    search_iteration(engine, d, lines);
    engine.clock.elapsed_ms = now_ms() - engine.clock.start_ms;

    if (limits.stop) {
      // Interrupted during the first iteration: the best move found so far,
      // else the first root move, so the answer is always a legal move.
      if (!best) {
        if (engine.lines[0].line_depth > 0) {
          walk_lines(engine, engine.lines, 1);
          best = engine.lines[0].line_pv[0];
          ponder = engine.lines[0].line_pv[1];
        } else {
          best = list.begin[0].move;
          ponder = 0;
        }
      }
      // The node limit ended the search, but an infinite or ponder search
      // answers only when the GUI releases it.
      if (engine.node_limit_reached && (limits.ponder || limits.infinite)) {
        limits.stop = 0;
        wait_for_release(engine);
      }
      if (kept.count) choose_weakened(engine, level, kept, &best, &ponder);
      finish_search(engine, completed, best, ponder);
      return;
    }

    completed = d;
    walk_lines(engine, engine.lines, lines);
    best = engine.lines[0].line_pv[0];
    ponder = engine.lines[0].line_pv[1];
    order_line_moves(engine, lines);
    report_iteration(engine, shown, multipv != 1);
    if (level.limited) {
      std::memcpy(engine.completed_lines, engine.lines, sizeof(PvLine) * (size_t)lines);
      engine.completed_seldepth = engine.seldepth;
      kept = {lines, shown, multipv != 1};
      if (level.node_cap < engine.node_limit) engine.node_limit = level.node_cap;
    }
    // From the first completed iteration on the clock may end the search.
    // It is also looked at between iterations, so a search that must move
    // now answers after the iteration it has just completed.
    if (d == 1) arm_clock(engine);
    check_time(engine);
    if (limits.stop) break;
    if (d == 1) threads_start_search(engine, max_depth);

    // A proven mate is at least one ply away; a score of MATE_VALUE is a
    // bound the window let through, not a mate.
    const int32_t s = engine.lines[0].line_score;
    if (limits.mate > 0 && s >= MATE_REPORT_BOUND && s < MATE_VALUE &&
        (MATE_VALUE - s + 1) / 2 <= limits.mate)
      break;
  }

  wait_for_release(engine);
  if (kept.count) choose_weakened(engine, level, kept, &best, &ponder);
  finish_search(engine, completed, best, ponder);
}

namespace {

// Whether helper `index` leaves out iteration `depth`: helpers take every
// depth, every other one or every other pair and triple, at phases of
// their own, so that at any moment they search different depths.
inline bool helper_skips(int index, int depth) {
  const int span = 1 + ((index - 1) >> 1) % 3;
  return ((depth + index) / span) & 1;
}

}  // namespace

void search_as_helper(Engine& engine, int max_depth, HelperResult& result) {
  const Position& pos = engine.position;
  clear_search_records(engine);
  reset_lines(engine);
  engine.root_material[0] = pos.material[0];
  engine.root_material[1] = pos.material[1];
  engine.node_limit = UINT64_MAX;
  engine.node_limit_reached = 0;
  engine.limits.stop = 0;
  result.depth = 0;
  const int count = generate_root_moves(engine);
  if (count == 0) return;
  const int lines = line_count(engine.options.multipv, count);
  MoveList& list = engine.plies[0].moves;
  for (int d = 1; d <= max_depth; ++d) {
    if (helper_skips(engine.thread_index, d)) continue;
    sort_root_moves(list);
    engine.iteration_depth = d;
    if (!search_iteration(engine, d, lines)) return;
    order_line_moves(engine, lines);
    result.depth = d;
    result.seldepth = engine.seldepth;
    result.count = lines;
    result.tagged = engine.options.multipv != 1;
    std::memcpy(result.lines, engine.lines, sizeof(PvLine) * (size_t)lines);
  }
}

namespace {

typedef unsigned long long Count;

// a x 100 / b, truncated; 0 for b = 0. Split so that a x 100 never overflows.
Count pct(uint64_t a, uint64_t b) { return b == 0 ? 0 : (Count)(a / b * 100 + a % b * 100 / b); }

}  // namespace

void print_statistics(Engine& engine) {
  const SearchStats& s = engine.stats;
  const EvalStats& e = s.eval;
  char text[1024];
  int n = 0;
  n += std::snprintf(
      text + n, sizeof text - n,
      "info string Transposition Table: [Hits %llu (%llu%%) | Moves %llu (%llu%%) | "
      "IID calls: %llu (%llu%%)]\n",
      (Count)s.tt_hit_count, pct(s.tt_hit_count, s.node_count), (Count)s.tt_move_count,
      pct(s.tt_move_count, s.node_count), (Count)s.iid_count,
      pct(s.iid_count, s.node_count));
  n += std::snprintf(text + n, sizeof text - n,
                     "info string Evaluation:          [Calls %llu | Cache hits %llu (%llu%%)]\n",
                     (Count)e.eval_calls, (Count)e.eval_cache_hits,
                     pct(e.eval_cache_hits, e.eval_calls));
  n += std::snprintf(text + n, sizeof text - n,
                     "info string Pawn evaluation:     [Calls %llu | Cache hits %llu (%llu%%)]\n",
                     (Count)e.pawn_eval_calls, (Count)e.pawn_cache_hits,
                     pct(e.pawn_cache_hits, e.pawn_eval_calls));
  n += std::snprintf(
      text + n, sizeof text - n,
      "info string Null move:           [Tries %llu | Cutoffs %llu (%llu%%) | "
      "Mate %llu (%llu%%)]\n",
      (Count)s.null_try_count, (Count)s.null_cutoff_count,
      pct(s.null_cutoff_count, s.null_try_count), (Count)s.null_mate_count,
      pct(s.null_mate_count, s.null_try_count));
  n += std::snprintf(text + n, sizeof text - n,
                     "info string Reductions:          [LMR %llu (%llu%%) | "
                     "Futility %llu (%llu%%) | "
                     "Razoring %llu (%llu%%)]\n",
                     (Count)s.lmr_count, pct(s.lmr_count, s.node_count),
                     (Count)s.futility_count, pct(s.futility_count, s.node_count),
                     (Count)s.razor_count, pct(s.razor_count, s.node_count));
  n += std::snprintf(text + n, sizeof text - n, "info string Quiescence Nodes: %llu (%llu%%)\n",
                     (Count)s.qnode_count, pct(s.qnode_count, s.node_count));
  n += std::snprintf(text + n, sizeof text - n, "info string Cutoff rate:          [%.2f]\n",
                     s.cutoff_count ? (double)s.cutoff_move_sum / s.cutoff_count : 0.0);
  send_output(text, (size_t)n);
}
