// The perft walk: the root moves on the engine's position (their lines
// written in list order), everything below them on the walk's own board
// (tools/perft_board.h), compiled once per processor kind and per mode:
// with the kind columns, with them and the table of counts, or counting
// the leaves alone ("go perft").
#include "tools/perft_walk.h"

#include <cinttypes>

#include "core/bitboard.h"
#include "core/memory.h"
#include "core/move_text.h"
#include "core/platform.h"
#include "search/timeman.h"
#include "tools/perft_board.h"
#include "tools/perft_table.h"

std::atomic<int32_t> tick_ms;

void walk_board_of(const Position& p, WalkBoard& b, WalkRules& r) {
  for (int c = 0; c < 2; c++) {
    b.pieces[c][0] = p.pieces[c][0];
    for (int t = PAWN; t <= QUEEN; t++) b.pieces[c][t] = p.pieces[c][t];
    b.king[c] = p.king_square[c];
  }
  b.key = p.key;
  b.ep_square = (int8_t)p.ep_square;
  b.rights = (uint8_t)p.castling_rights;
  b.side = (uint8_t)p.side_to_move;
  for (int s = 0; s < 64; s++) r.rights_kept[s] = 0xff;
  for (int c = 0; c < 2; c++) {
    const Square king = p.castle_squares[c][2];
    if (king < 64) r.rights_kept[king] &= (uint8_t)~(castle_bits[c][0] | castle_bits[c][1]);
    for (int kind = 0; kind < 2; kind++) {
      const Square rook = p.castle_squares[c][kind];
      r.rook_from[c][kind] = (int8_t)rook;
      r.path[c][kind] = {0, 0};
      if (rook >= 64 || king >= 64) continue;
      r.rights_kept[rook] &= (uint8_t)~castle_bits[c][kind];
      r.path[c][kind] = castle_path(c, kind, king, rook);
    }
  }
}

namespace {

void refresh_tick() { tick_ms.store(now_ms(), std::memory_order_relaxed); }

// Ply records for count_position_moves.
PerftPly perft_scratch[PERFT_MAX_PLY];

// How a walk below the root counts: the kind columns, the kind columns with
// the table of counts, or the leaves alone.
enum WalkMode : int { WALK_KINDS, WALK_TABLE, WALK_TOTALS };

// What a walk below the root shares from node to node.
struct WalkContext {
  PerftPly* plies;
  const WalkRules* rules;
  uint64_t castle_key;
  uint64_t leaves;           // WALK_TOTALS: the leaves counted
  WalkInterrupt* interrupt;  // WALK_TOTALS: asked now and then, or none
};

// One node's moves by kind and how many of them give check, in 32-bit sums.
struct MoveSums {
  uint32_t kinds[5];  // by WalkKind
  uint32_t checks;
};

inline void add_move_sums(PerftPly& record, const MoveSums& s) {
  const uint32_t all = s.kinds[KIND_QUIET] + s.kinds[KIND_CAPTURE] + s.kinds[KIND_PROMOTION] +
                       s.kinds[KIND_CASTLE] + s.kinds[KIND_EP];
  record.all += all;
  record.quiet += s.kinds[KIND_QUIET];
  record.captures += s.kinds[KIND_CAPTURE];
  record.promotions += s.kinds[KIND_PROMOTION];
  record.castles += s.kinds[KIND_CASTLE];
  record.en_passant += s.kinds[KIND_EP];
  record.checks += s.checks;
}

inline void add_leaf_counts(PerftPly& record, const LeafCounts& c) {
  record.all += c.all;
  record.quiet += c.all - c.captures - c.promotions - c.castles - c.en_passant;
  record.captures += c.captures;
  record.promotions += c.promotions;
  record.castles += c.castles;
  record.en_passant += c.en_passant;
}

// The walk's nodes with two or more plies below them, compiled once per
// processor kind: CODE_PORTABLE, CODE_POPCNT (the popcnt instruction) and
// CODE_BMI2 (popcnt and PEXT lookups). node() returns whether the side to
// move is in check, which the parent counts as a check given by its move.
template <int CODE>
struct WalkCode;
#define DECLARE_WALK_CODE(CODE, TARGET)                                                 \
  template <>                                                                           \
  struct WalkCode<CODE> {                                                               \
    template <Color US, int MODE>                                                       \
    TARGET static bool node(WalkContext& ctx, const WalkBoard& b, int depth, int ply);  \
    template <Color US, int MODE>                                                       \
    TARGET static void enter(WalkContext& ctx, const WalkBoard& b, int depth, int ply); \
  };
DECLARE_WALK_CODE(CODE_PORTABLE, )
DECLARE_WALK_CODE(CODE_POPCNT, TARGET_POPCNT)
DECLARE_WALK_CODE(CODE_BMI2, TARGET_BMI2)

constexpr int method_of(int code) { return code == CODE_BMI2 ? SLIDER_PEXT : SLIDER_MAGIC; }

// Reads the tick where the mode keeps the time columns.
template <int MODE>
inline int32_t mode_clock() {
  return MODE == WALK_TOTALS ? 0 : walk_clock_ms();
}

// A node two plies above the leaves: its moves made one by one and the
// replies of each counted from the child's masks.
template <Color US, int MODE, int CODE>
inline __attribute__((always_inline)) void walk_last_two_plies(WalkContext& ctx, const WalkBoard& b,
                                                               const WalkMove* moves, int n,
                                                               int ply, int32_t t, MoveSums& sums,
                                                               int32_t& setmove_ms) {
  constexpr Color THEM = US ^ 1;
  constexpr bool KINDS = MODE != WALK_TOTALS;
  constexpr int METHOD = method_of(CODE);
  const WalkRules& rules = *ctx.rules;
  LeafCounts leaves = {};
  int32_t movegen_ms = 0;
  for (int i = 0; i < n; i++) {
    WalkBoard child;
    const int kind = make_walk_move<US, MODE == WALK_TABLE>(b, rules, moves[i], child);
    const int32_t made = mode_clock<MODE>();
    const walk_detail::NodeMasks cm = walk_detail::node_masks<THEM, METHOD>(child, rules);
    count_walk_moves<THEM, KINDS, CODE != CODE_PORTABLE, METHOD>(child, rules, cm, leaves);
    if (KINDS) {
      sums.kinds[kind] += 1;
      sums.checks += has_bits(cm.checkers);
      const int32_t counted = mode_clock<MODE>();
      setmove_ms += walk_elapsed(t, made);
      movegen_ms += walk_elapsed(made, counted);
      t = counted;
    }
  }
  if (KINDS) {
    PerftPly& below = ctx.plies[ply + 1];
    add_leaf_counts(below, leaves);
    below.movegen_ms += movegen_ms;
  } else {
    ctx.leaves += leaves.all;
    WalkInterrupt* ask = ctx.interrupt;
    if (ask && (ask->countdown -= n) <= 0) {
      ask->countdown = ask->per_ask;
      if (ask->interrupted()) ask->abandoned = true;
    }
  }
}

template <Color US, int MODE, int CODE>
inline __attribute__((always_inline)) bool walk_node(WalkContext& ctx, const WalkBoard& b,
                                                     int depth, int ply) {
  constexpr Color THEM = US ^ 1;
  constexpr bool KINDS = MODE != WALK_TOTALS;
  constexpr bool TABLE = MODE == WALK_TABLE;
  constexpr int METHOD = method_of(CODE);
  const int32_t t0 = mode_clock<MODE>();
  const walk_detail::NodeMasks m = walk_detail::node_masks<US, METHOD>(b, *ctx.rules);
  const bool in_check = has_bits(m.checkers);
  // The ply record, where the mode keeps one (a leaves-only walk has none).
  PerftPly* const record = KINDS ? ctx.plies + ply : nullptr;

  // A position walked before at this depth adds its stored counts.
  uint64_t key = 0;
  PlyCounts saved[PERFT_MAX_PLY];
  if (TABLE) {
    key = table_key(b.key, b.ep_square, depth, ctx.castle_key);
    const bool hit = table_probe(key, depth, ctx.plies + ply);
    if (hit) {
      record->movegen_ms += walk_elapsed(t0, walk_clock_ms());
      return in_check;
    }
    save_counts(ctx.plies + ply, depth, saved);
  }

  WalkMove moves[MAX_MOVES];
  const int n = generate_walk_moves<US, METHOD>(b, *ctx.rules, m, moves);
  const int32_t t1 = mode_clock<MODE>();
  if (KINDS) record->movegen_ms += walk_elapsed(t0, t1);
  MoveSums sums = {};
  int32_t setmove_ms = 0;
  if (depth == 2) {
    walk_last_two_plies<US, MODE, CODE>(ctx, b, moves, n, ply, t1, sums, setmove_ms);
  } else {
    for (int i = 0; i < n; i++) {
      WalkBoard child;
      const int32_t t = mode_clock<MODE>();
      const int kind = make_walk_move<US, TABLE>(b, *ctx.rules, moves[i], child);
      if (KINDS) setmove_ms += walk_elapsed(t, mode_clock<MODE>());
      if (TABLE && depth > TABLE_MIN_DEPTH)
        prefetch_line(
            table_entry(table_key(child.key, child.ep_square, depth - 1, ctx.castle_key)));
      const bool check = WalkCode<CODE>::template node<THEM, MODE>(ctx, child, depth - 1, ply + 1);
      if (KINDS) {
        sums.kinds[kind] += 1;
        sums.checks += check;
      } else if (ctx.interrupt && ctx.interrupt->abandoned) {
        return in_check;
      }
    }
  }
  if (KINDS) {
    add_move_sums(*record, sums);
    record->setmove_ms += setmove_ms;
  }
  if (TABLE) {
    const int32_t t = walk_clock_ms();
    table_store(key, depth, ctx.plies + ply, saved);
    record->movegen_ms += walk_elapsed(t, walk_clock_ms());
  }
  return in_check;
}

// The walk below a position of depth 1 or more at ply: a last ply is
// counted at once, deeper walks go through node().
template <Color US, int MODE, int CODE>
inline __attribute__((always_inline)) void walk_entry(WalkContext& ctx, const WalkBoard& b,
                                                      int depth, int ply) {
  constexpr int METHOD = method_of(CODE);
  if (depth >= 2) {
    WalkCode<CODE>::template node<US, MODE>(ctx, b, depth, ply);
    return;
  }
  const int32_t t = mode_clock<MODE>();
  const walk_detail::NodeMasks m = walk_detail::node_masks<US, METHOD>(b, *ctx.rules);
  LeafCounts c = {};
  count_walk_moves<US, MODE != WALK_TOTALS, CODE != CODE_PORTABLE, METHOD>(b, *ctx.rules, m, c);
  if (MODE == WALK_TOTALS) {
    ctx.leaves += c.all;
  } else {
    add_leaf_counts(ctx.plies[ply], c);
    ctx.plies[ply].movegen_ms += walk_elapsed(t, mode_clock<MODE>());
  }
}

#define DEFINE_WALK_CODE(CODE)                                                           \
  template <Color US, int MODE>                                                          \
  bool WalkCode<CODE>::node(WalkContext& ctx, const WalkBoard& b, int depth, int ply) {  \
    return walk_node<US, MODE, CODE>(ctx, b, depth, ply);                                \
  }                                                                                      \
  template <Color US, int MODE>                                                          \
  void WalkCode<CODE>::enter(WalkContext& ctx, const WalkBoard& b, int depth, int ply) { \
    walk_entry<US, MODE, CODE>(ctx, b, depth, ply);                                      \
  }
DEFINE_WALK_CODE(CODE_PORTABLE)
DEFINE_WALK_CODE(CODE_POPCNT)
DEFINE_WALK_CODE(CODE_BMI2)

template <int MODE>
void enter_board(WalkContext& ctx, const WalkBoard& b, int depth, int ply) {
  const bool white = b.side == WHITE;
  switch (code_kind()) {
    case CODE_BMI2:
      white ? WalkCode<CODE_BMI2>::enter<WHITE, MODE>(ctx, b, depth, ply)
            : WalkCode<CODE_BMI2>::enter<BLACK, MODE>(ctx, b, depth, ply);
      break;
    case CODE_POPCNT:
      white ? WalkCode<CODE_POPCNT>::enter<WHITE, MODE>(ctx, b, depth, ply)
            : WalkCode<CODE_POPCNT>::enter<BLACK, MODE>(ctx, b, depth, ply);
      break;
    default:
      white ? WalkCode<CODE_PORTABLE>::enter<WHITE, MODE>(ctx, b, depth, ply)
            : WalkCode<CODE_PORTABLE>::enter<BLACK, MODE>(ctx, b, depth, ply);
  }
}

// The walk below `position` (depth 1 or more) on the walk's board.
void walk_below(Walker& w, int depth, int ply, const Position& position) {
  WalkBoard b;
  WalkRules rules;
  walk_board_of(position, b, rules);
  WalkContext ctx = {w.plies, &rules, w.castle_key, 0, nullptr};
  if (w.use_table)
    enter_board<WALK_TABLE>(ctx, b, depth, ply);
  else
    enter_board<WALK_KINDS>(ctx, b, depth, ply);
}

}  // namespace

MoveCounts count_position_moves(const Position& position) {
  Walker w = {perft_scratch, nullptr, false, 0};
  clear_counters(perft_scratch);
  walk_below(w, 1, 0, position);
  const PerftPly& r = perft_scratch[0];
  return {(uint32_t)r.quiet, (uint32_t)r.captures, (uint32_t)r.promotions, (uint32_t)r.castles,
          (uint32_t)r.en_passant};
}

int64_t count_leaves(const Position& position, int depth, WalkInterrupt* interrupt) {
  if (depth < 1) return 1;
  WalkBoard b;
  WalkRules rules;
  walk_board_of(position, b, rules);
  WalkContext ctx = {nullptr, &rules, 0, 0, interrupt};
  if (interrupt && depth == 1 && --interrupt->countdown <= 0) {
    interrupt->countdown = interrupt->per_ask;
    if (interrupt->interrupted()) interrupt->abandoned = true;
  }
  enter_board<WALK_TOTALS>(ctx, b, depth, 0);
  return (int64_t)ctx.leaves;
}

void start_tick_clock() { start_ticker(refresh_tick); }

void stop_tick_clock() { stop_ticker(); }

void clear_counters(PerftPly* plies) {
  for (int p = 0; p < PERFT_MAX_PLY; p++) {
    PerftPly& r = plies[p];
    r.all = r.quiet = r.captures = r.promotions = r.castles = r.en_passant = r.checks = 0;
    r.movegen_ms = r.setmove_ms = 0;
  }
}

void run_walk(Walker& w, int depth, int ply, Position& position, FILE* stream) {
  if (ply > 0) {
    walk_below(w, depth, ply, position);
    return;
  }
  // The root: its moves in list order, each with its line.
  PerftPly& record = w.plies[0];
  MoveList& list = record.list;
  const int32_t t1 = walk_clock_ms();
  init_move_list(list, w.moves, position);
  generate_all(list);
  record.movegen_ms += walk_elapsed(t1, walk_clock_ms());
  const int ep_square = position.ep_square;
  const int notation = position.castle_notation;
  for (MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    fputs("   ", stream);
    print_move(stream, m, position, notation);
    const int32_t root_start = walk_clock_ms();
    count_kind(record, m, ep_square);
    if (depth > 1) {
      timed_make(record, position, m);
      if (position.in_check) record.checks += 1;
      walk_below(w, depth - 1, 1, position);
      timed_unmake(record, position);
    }
    fprintf(stream, "(%" PRId64 " ms)\n", (int64_t)walk_elapsed(root_start, walk_clock_ms()));
  }
}
