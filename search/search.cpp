// Principal-variation, null-window and quiescence search, the node-entry
// checks and the reduction tables.
#include "search/search.h"

#include <cmath>
#include <cstdio>

#include "core/makemove.h"
#include "core/memory.h"
#include "core/movegen.h"
#include "core/see.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/line_walk.h"
#include "search/ordering.h"
#include "search/threads.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "core/output.h"
#include "uci/uci.h"

int32_t reduction_pv[64][64];
int32_t reduction_nw[64][64];

// Every intermediate goes through a volatile double, so the x87 unit of the
// 32-bit build rounds it to double exactly where the 64-bit build does; the
// tables, and with them the node counts, are then alike on both programs.
void build_reduction_tables() {
  for (int d = 0; d < 64; ++d) {
    for (int n = 0; n < 64; ++n) {
      reduction_pv[d][n] = 0;
      reduction_nw[d][n] = 0;
      if (d < 2 || n < 2) continue;
      volatile double ln_d = std::log((double)d);
      volatile double ln_n = std::log((double)n);
      volatile double x = ln_d * ln_n;
      volatile double pv = x / 3.0;
      volatile double nw = x / 1.5;
      if (pv >= 1.0) {
        volatile double f = std::floor(pv);
        reduction_pv[d][n] = (int32_t)f;
      }
      if (nw >= 1.0) {
        volatile double f = std::floor(nw);
        reduction_nw[d][n] = (int32_t)f;
      }
    }
  }
}

double search_nps(const Engine& engine) {
  const SearchClock& c = engine.clock;
  const uint32_t ms = (uint32_t)c.elapsed_ms + (uint32_t)c.pondered_ms;
  // A zero interval would print "inf"; one millisecond stands in for it.
  return (double)search_nodes(engine) * 1000.0 / (ms ? (double)ms : 1.0);
}

void print_search_info(Engine& engine) {
  send_formatted("info depth %d time %d nodes %llu nps %.0f hashfull %.0f\n", engine.iteration_depth,
                 engine.clock.elapsed_ms, (unsigned long long)search_nodes(engine),
                 search_nps(engine), tt_hashfull());
}

void node_checks_periodic(Engine& engine) {
  if (engine.thread_index) {
    helper_checks(engine);
    return;
  }
  check_time(engine);
  // With helpers: a helper may have found the deadline come first, and the
  // node limit counts their moves too.
  if (threads_searching() && !engine.limits.stop) {
    if (threads_stopping()) {
      engine.limits.stop = 1;
    } else if (search_nodes(engine) >= engine.node_limit) {
      engine.limits.stop = 1;
      engine.node_limit_reached = 1;
    }
  }
  if (engine.limits.stop || engine.quiet) return;
  if (engine.clock.elapsed_ms != engine.poll_ms) {
    engine.poll_ms = engine.clock.elapsed_ms;
    poll_input(engine);
    if (input_closed && (engine.limits.ponder || engine.limits.infinite)) {
      // Nobody can send "stop" any more: answer now.
      engine.limits.stop = 1;
      engine.limits.ponder = 0;
      engine.limits.infinite = 0;
    }
  }
  // Nodes entered without a move in between (the quiescence search a node
  // hands over to, the reply to a null move) share one count: the line is
  // written once for it.
  const uint64_t n = engine.stats.node_count;
  if ((n & INFO_LINE_MASK) == 0 && n != engine.info_line_nodes) {
    engine.info_line_nodes = n;
    print_search_info(engine);
  }
}

namespace {

// A cut-off move becomes a killer of its ply: mate killers for mate scores,
// ordinary killers for non-captures. The pair is not shifted.
inline void update_killers(SearchPly& sp, Move m, int32_t v) {
  Move* pair;
  if (v > MATE_THRESHOLD)
    pair = sp.mate_killers;
  else if (move_captured(m) == 0)
    pair = sp.killers;
  else
    return;
  if (m == pair[0])
    pair[1] = m;
  else
    pair[0] = m;
}

// A move that failed high: the killers learn it and the statistics count
// the cut-off and how many moves it took (`picked`).
inline void note_cutoff(Engine& engine, SearchPly& sp, Move m, int32_t v, uint32_t picked) {
  update_killers(sp, m, v);
  engine.stats.cutoff_count += 1;
  engine.stats.cutoff_move_sum += picked;
}

// After make_move(m): whether m may be reduced and whether its child may
// prune. Checks and captures that restore the root material are kept whole.
inline int32_t reducible_after(const Engine& engine, Move m) {
  const Position& pos = engine.position;
  if (pos.in_check) return 0;
  if (move_captured(m) && pos.material[0] == engine.root_material[0] &&
      pos.material[1] == engine.root_material[1])
    return 0;
  return 1;
}

// The row of ply + 1 becomes the continuation of the row of ply.
inline void copy_pv_row(Engine& engine, int ply) {
  Move* dst = engine.plies[ply].pv;
  const Move* src = engine.plies[ply + 1].pv;
  for (int i = ply + 1; i < MAX_PLY; ++i) {
    dst[i] = src[i];
    if (!src[i]) break;
  }
}

// Starts loading the lines the child after m reads first (its table bucket
// and filter byte, evaluation-cache slot and tag, pawn-table entry) from the
// position before m.
// The nodes pick each move one step ahead and call this for the next move
// before searching the current one, so those loads overlap with the current
// subtree; only a node's first move is prefetched just before it is made.
// The keys worked out for it are kept, and the move is made with them.
struct ChildKeys {
  uint64_t key;
  uint64_t pawn_key;
};

inline __attribute__((always_inline)) ChildKeys prefetch_child(const Engine& engine, Move m) {
  const Position& pos = engine.position;
  const ChildKeys keys{key_after_move(pos, m), pawn_key_after_move(pos, m)};
  prefetch_line(&tt_buckets[keys.key & tt_bucket_mask]);
  prefetch_line(&tt_filters[keys.key & tt_bucket_mask]);
  prefetch_line(&engine.tables.cache[keys.key & (EVAL_CACHE_SIZE - 1)]);
  prefetch_line(&engine.tables.tags[keys.key & (EVAL_CACHE_SIZE - 1)]);
  prefetch_line(&engine.tables.pawns[keys.pawn_key & (PAWN_TABLE_SIZE - 1)]);
  return keys;
}

// The next move of the list, picked ahead of the search of the current one
// (the picker's order depends on the scores alone, so picking early changes
// nothing), with its child's lines prefetched and its keys in *keys; 0 once
// the list is exhausted.
inline Move pick_ahead(const Engine& engine, MoveList& list, ChildKeys* keys) {
  const Move next = pick_next_move(list);
  if (next) *keys = prefetch_child(engine, next);
  return next;
}

// Quiescence's next move, picked ahead like pick_ahead's, and in *searched
// whether it is to be searched: in check every evasion (skipping them all
// would score the node as mated while it has a move), otherwise all but the
// captures that lose material by exchange. Only those are prefetched (and
// have their keys in *keys).
inline Move pick_quiescence_move(const Engine& engine, MoveList& list, MoveEntry* kept_from,
                                 int in_check, bool* searched, ChildKeys* keys) {
  const Position& pos = engine.position;
  const Move m = pick_next_move(list, kept_from);
  *searched = in_check || move_promotion(m) || move_captured(m) >= move_piece(m) ||
              !see_loses(m, pos);
  if (*searched) *keys = prefetch_child(engine, m);
  return m;
}

inline int min_int(int a, int b) { return a < b ? a : b; }

// After is_draw_by_rule: the score of a node that ends by rule. The move
// that completes fifty moves may give mate, and a mate wins.
inline int32_t score_by_rule(MoveList& list, int ply) {
  Position& pos = *list.position;
  if (pos.halfmove_clock < 100 || !pos.in_check) return 0;
  const Color us = pos.side_to_move;
  list.pinned = pinned_pieces(us, pos.king_square[us], pos);
  generate_evasions(list);
  const bool mated = list.end == list.begin;
  list.end = list.begin;
  return mated ? ply - MATE_VALUE : 0;
}

inline void generate_node_moves(MoveList& list, SearchPly& sp) {
  generate_all(list);
  score_moves(list, sp.killers, sp.mate_killers);
}

}  // namespace

int32_t quiescence(Engine& engine, int32_t alpha, int32_t beta, int ply, int32_t stand_pat) {
  if (node_checks(engine)) return 0;
  note_ply(engine, ply);
  Position& pos = engine.position;
  SearchPly& sp = engine.plies[ply];
  sp.pv[ply] = 0;
  if (ply >= MAX_PLY - 1) return evaluate(pos, alpha, beta, engine.stats.eval, engine.tables);
  MoveList& list = sp.moves;
  init_move_list(list, engine.plies[ply - 1].moves.end, pos);

  const uint64_t key = pos.key;
  uint64_t data;
  if (tt_probe(key, &data)) {
    list.hash_move = tt_move(data);
    // Depth-0 entries come from quiescence cut-offs and only lend their move.
    if (tt_depth(data) >= 1) {
      const int32_t s = tt_decode_score(data, ply);
      const int bound = tt_bound(data);
      if (bound == BOUND_EXACT) {
        engine.stats.tt_hit_count += 1;
        return s < beta ? s : beta;
      }
      if (bound == BOUND_UPPER && s <= alpha) {
        engine.stats.tt_hit_count += 1;
        return alpha;
      }
      if (bound == BOUND_LOWER && s >= beta) {
        engine.stats.tt_hit_count += 1;
        return beta;
      }
    }
  }

  const int in_check = pos.in_check;
  const Color us = pos.side_to_move;
  // Moves the picker has still to hand out, so that the pick that would only
  // find the list exhausted (a scan of every entry) is never made.
  uint32_t remaining;
  // Entries before it are all dropped; the picker need not look at them.
  MoveEntry* kept_from = list.begin;
  if (in_check) {
    list.pinned = pinned_pieces(us, pos.king_square[us], pos);
    generate_evasions(list);
    list.total = list.select_limit = remaining = move_count(list);
    score_moves(list, sp.killers, sp.mate_killers);
  } else {
    const int32_t e = stand_pat != NO_STAND_PAT
                          ? stand_pat
                          : evaluate(pos, alpha, beta, engine.stats.eval, engine.tables);
    if (e >= beta) return beta;
    if (e > alpha) alpha = e;
    list.pinned = pinned_pieces(us, pos.king_square[us], pos);
    // Of the pushes only queen promotions that do not lose material are
    // searched; the others stay in the list, dropped, where they came.
    remaining = 0;
    if (generate_quiescence_pushes(list) > 0) {
      for (MoveEntry* it = list.begin; it != list.end; ++it) {
        if (move_promotion(it->move) == QUEEN && see(it->move, pos) >= 0) {
          it->score = 5;
          if (remaining++ == 0) kept_from = it;
        } else {
          it->move = 0;
          it->score = SCORE_EXCLUDED;
        }
      }
    }
    MoveEntry* const captures = list.end;
    if (remaining == 0) kept_from = captures;
    generate_captures(list);
    list.total = list.select_limit = move_count(list);
    remaining += (uint32_t)(list.end - captures);
    const int ep = pos.ep_square;
    for (MoveEntry* it = captures; it != list.end; ++it) {
      const Move m = it->move;
      const PieceType captured = move_captured(m);
      if (captured) {
        const PieceType piece = move_piece(m);
        it->score = piece == KING ? piece_value[captured]
                                  : piece_value[captured] - piece_value[piece];
      } else if (move_to(m) == ep) {
        it->score = 1;
      } else if (move_promotion(m) == QUEEN && see(m, pos) >= 0) {
        it->score = 5;
      } else {
        it->move = 0;
        it->score = SCORE_EXCLUDED;
        remaining -= 1;
      }
    }
  }

  Move best = 0;
  int bound = BOUND_UPPER;
  bool tried = false;
  // Each move is picked (and judged) one step ahead, as in the other nodes.
  bool searched = false;
  ChildKeys keys{0, 0};
  Move m = remaining > 0
               ? pick_quiescence_move(engine, list, kept_from, in_check, &searched, &keys)
               : 0;
  for (; remaining > 0; --remaining) {
    const uint32_t picked = list.picked;
    bool next_searched = false;
    ChildKeys next_keys{0, 0};
    const Move next = remaining > 1 ? pick_quiescence_move(engine, list, kept_from, in_check,
                                                           &next_searched, &next_keys)
                                    : 0;
    engine.stats.node_count += 1;
    engine.stats.qnode_count += 1;
    tried = true;
    if (searched) {
      make_move_keyed(pos, m, keys.key, keys.pawn_key);
      const int32_t v = -quiescence(engine, -beta, -alpha, ply + 1, NO_STAND_PAT);
      unmake_move(pos);
      if (engine.limits.stop) return 0;
      if (v > alpha) {
        if (v >= beta) {
          tt_store(key, ply, 0, BOUND_LOWER, v, m);
          note_cutoff(engine, sp, m, v, picked);
          return beta;
        }
        alpha = v;
        best = m;
        bound = BOUND_EXACT;
      }
    }
    m = next;
    searched = next_searched;
    keys = next_keys;
  }

  if (!in_check) return alpha;
  if (!tried) return ply - MATE_VALUE;
  tt_store(key, ply, 1, bound, alpha, best);
  return alpha;
}

int32_t search_pv(Engine& engine, int32_t alpha, int32_t beta, int ply, int depth) {
  if (node_checks(engine)) return 0;
  note_ply(engine, ply);
  Position& pos = engine.position;
  SearchPly& sp = engine.plies[ply];
  // Every return below leaves a well-ended row, so a parent never copies
  // moves that an earlier sibling left behind.
  sp.pv[ply] = 0;
  if (ply >= MAX_PLY - 1) return evaluate(pos, alpha, beta, engine.stats.eval, engine.tables);
  MoveList& list = sp.moves;
  MoveEntry* const base = engine.plies[ply - 1].moves.end;
  init_move_list(list, base, pos);
  if (is_draw_by_rule(pos)) return score_by_rule(list, ply);

  const uint64_t key = pos.key;
  uint64_t data;
  if (tt_probe(key, &data)) {
    list.hash_move = tt_move(data);
    if (tt_depth(data) >= depth) {
      const int32_t s = tt_decode_score(data, ply);
      const int bound = tt_bound(data);
      if (bound == BOUND_EXACT) {
        engine.stats.tt_hit_count += 1;
        if (s >= beta) return s;
        // The line from here is the stored move and the table's moves after it.
        sp.pv[ply] = list.hash_move;
        sp.pv[ply + 1] = 0;
        walk_table_line(pos, sp.pv + ply, MAX_PLY - 1 - ply, base);
        return s;
      }
      if (bound == BOUND_UPPER && s <= alpha) {
        engine.stats.tt_hit_count += 1;
        return alpha;
      }
      if (bound == BOUND_LOWER && s >= beta) {
        engine.stats.tt_hit_count += 1;
        return beta;
      }
    }
  }

  if (depth == 0) return quiescence(engine, alpha, beta, ply, NO_STAND_PAT);

  if (list.hash_move) {
    engine.stats.tt_move_count += 1;
  } else if (depth > 2) {
    // Internal iterative deepening: a shallower search of this same ply
    // supplies the move to try first.
    engine.stats.iid_count += 1;
    search_pv(engine, alpha, beta, ply, depth - 2);
    if (engine.limits.stop) return 0;
    init_move_list(list, base, pos);
    if (tt_probe(key, &data)) list.hash_move = tt_move(data);
  }

  generate_node_moves(list, sp);
  Move m = pick_next_move(list);
  if (!m) return pos.in_check ? ply - MATE_VALUE : 0;

  int bound = BOUND_UPPER;
  Move best = 0;
  bool first = true;
  ChildKeys keys = prefetch_child(engine, m);
  do {
    const uint32_t picked = list.picked;
    ChildKeys next_keys{0, 0};
    const Move next = pick_ahead(engine, list, &next_keys);
    engine.stats.node_count += 1;
    make_move_keyed(pos, m, keys.key, keys.pawn_key);
    sp.reducible = reducible_after(engine, m);
    int32_t v;
    if (first) {
      v = -search_pv(engine, -beta, -alpha, ply + 1, depth - 1);
      first = false;
    } else {
      engine.stats.cutoff_move_sum += 1;
      int r = 0;
      if (sp.reducible)
        r = min_int(reduction_pv[min_int(depth, 63)][min_int((int)picked, 63)], depth - 1);
      v = -search_null_window(engine, -alpha, ply + 1, depth - r - 1);
      if (r > 0 && v > alpha) v = -search_null_window(engine, -alpha, ply + 1, depth - 1);
      if (!engine.limits.stop && v > alpha) v = -search_pv(engine, -beta, -alpha, ply + 1, depth - 1);
    }
    unmake_move(pos);
    if (engine.limits.stop) return 0;
    if (v > alpha) {
      if (v >= beta) {
        tt_store(key, ply, depth, BOUND_LOWER, v, m);
        note_cutoff(engine, sp, m, v, picked);
        return beta;
      }
      bound = BOUND_EXACT;
      alpha = v;
      best = m;
      sp.pv[ply] = m;
      copy_pv_row(engine, ply);
    }
    m = next;
    keys = next_keys;
  } while (m != 0);

  tt_store(key, ply, depth, bound, alpha, best);
  return alpha;
}

int32_t search_null_window(Engine& engine, int32_t beta, int ply, int depth) {
  if (node_checks(engine)) return 0;
  note_ply(engine, ply);
  Position& pos = engine.position;
  SearchPly& sp = engine.plies[ply];
  if (ply >= MAX_PLY - 1) return evaluate(pos, beta - 1, beta, engine.stats.eval, engine.tables);
  MoveList& list = sp.moves;
  init_move_list(list, engine.plies[ply - 1].moves.end, pos);
  if (is_draw_by_rule(pos)) return score_by_rule(list, ply);

  const uint64_t key = pos.key;
  uint64_t data;
  bool no_null = false;
  if (tt_probe(key, &data)) {
    list.hash_move = tt_move(data);
    const int entry_depth = tt_depth(data);
    const int bound = tt_bound(data);
    // A shallow-enough fail-low below beta says the null move would fail too.
    if (bound == BOUND_UPPER && tt_raw_score(data) < beta && depth >= entry_depth - 3)
      no_null = true;
    if (entry_depth >= depth) {
      const int32_t s = tt_decode_score(data, ply);
      if (bound == BOUND_EXACT) {
        engine.stats.tt_hit_count += 1;
        return s < beta ? beta - 1 : beta;
      }
      if (bound == BOUND_UPPER && s <= beta - 1) {
        engine.stats.tt_hit_count += 1;
        return beta - 1;
      }
      if (bound == BOUND_LOWER && s >= beta) {
        engine.stats.tt_hit_count += 1;
        return beta;
      }
    }
  }

  if (depth == 0) return quiescence(engine, beta - 1, beta, ply, NO_STAND_PAT);

  const SearchPly& parent = engine.plies[ply - 1];
  if (parent.reducible && depth <= 2) {
    const int32_t e = evaluate(pos, beta - 1, beta, engine.stats.eval, engine.tables);
    if (depth == 1) {
      if (e + 300 < beta) {
        engine.stats.futility_count += 1;
        return quiescence(engine, beta - 1, beta, ply, e);
      }
    } else if (e + 900 < beta) {
      engine.stats.razor_count += 1;
      return quiescence(engine, beta - 1, beta, ply, e);
    }
  }

  if (!no_null && pos.material[0] > 900 && pos.material[1] > 900 && !parent.null_move_active &&
      !pos.in_check) {
    engine.stats.null_try_count += 1;
    const ChildKeys null_keys = prefetch_child(engine, NULL_MOVE);
    make_move_keyed(pos, NULL_MOVE, null_keys.key, null_keys.pawn_key);
    sp.null_move_active = 1;
    const int32_t v = depth > 3 ? -search_null_window(engine, 1 - beta, ply + 1, depth - 3)
                                : -quiescence(engine, -beta, 1 - beta, ply + 1, NO_STAND_PAT);
    sp.null_move_active = 0;
    unmake_move(pos);
    if (engine.limits.stop) return 0;
    if (v >= beta) {
      engine.stats.null_cutoff_count += 1;
      tt_store(key, ply, depth, BOUND_LOWER, beta, 0);
      return beta;
    }
  }

  generate_node_moves(list, sp);
  Move m = pick_next_move(list);
  if (!m) return pos.in_check ? ply - MATE_VALUE : 0;

  ChildKeys keys = prefetch_child(engine, m);
  do {
    const uint32_t picked = list.picked;
    ChildKeys next_keys{0, 0};
    const Move next = pick_ahead(engine, list, &next_keys);
    engine.stats.node_count += 1;
    make_move_keyed(pos, m, keys.key, keys.pawn_key);
    sp.reducible = reducible_after(engine, m);
    int r = 0;
    if (sp.reducible) {
      engine.stats.lmr_count += 1;
      r = min_int(reduction_nw[min_int(depth, 63)][min_int((int)picked, 63)], depth - 1);
    }
    int32_t v = -search_null_window(engine, 1 - beta, ply + 1, depth - r - 1);
    if (r > 0 && v >= beta) v = -search_null_window(engine, 1 - beta, ply + 1, depth - 1);
    unmake_move(pos);
    if (engine.limits.stop) return 0;
    if (v >= beta) {
      tt_store(key, ply, depth, BOUND_LOWER, beta, m);
      note_cutoff(engine, sp, m, v, picked);
      return beta;
    }
    m = next;
    keys = next_keys;
  } while (m != 0);

  tt_store(key, ply, depth, BOUND_UPPER, beta - 1, 0);
  return beta - 1;
}
