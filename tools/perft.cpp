// Perft with per-kind counters, divide, and the move and speed tables. The
// plain walk runs on the caller's thread; perft_configure can have the root
// moves shared out among worker threads, each with a position and ply
// records of its own, and a table of counts shared by all of them.
#include "tools/perft.h"

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <cinttypes>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

#include "core/bitboard.h"
#include "core/makemove.h"
#include "core/memory.h"
#include "core/move_text.h"
#include "search/timeman.h"
#include "tools/board.h"
#include "uci/output.h"
#include "uci/uci.h"

PerftPly perft_plies[PERFT_MAX_PLY];

MoveEntry perft_moves[PERFT_MOVE_BUFFER_SIZE];

namespace {

// Room for the root moves of divide, whose per-move reports reuse ply 0.
constexpr int DIVIDE_BUFFER_SIZE = 4096;

const char TABLE_RULE[] =
    " ==============================================================================\n";

// The walk reads the clock around every generation, make and unmake, tens
// of millions of times per second, so it reads a copy of now_ms() that a
// 1 ms interval timer refreshes instead of the system clock. Differences of
// readings are whole milliseconds of real time as with now_ms() itself.
// Every thread of a walk reads the same copy.
std::atomic<int32_t> tick_ms;

void refresh_tick(int) { tick_ms.store(now_ms(), std::memory_order_relaxed); }

// The fence keeps the compiler from moving the timed work across a reading.
inline int32_t walk_clock_ms() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const int32_t ms = tick_ms.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return ms;
}

// Keeps tick_ms current until stop_tick_clock. The handler stays installed;
// it only ever runs while the timer is armed.
void start_tick_clock() {
  static bool handler_installed = false;
  if (!handler_installed) {
    struct sigaction action = {};
    action.sa_handler = refresh_tick;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    handler_installed = true;
  }
  tick_ms.store(now_ms(), std::memory_order_relaxed);
  itimerval timer = {};
  timer.it_interval.tv_usec = 1000;
  timer.it_value.tv_usec = 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void stop_tick_clock() {
  itimerval timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// Elapsed milliseconds between two readings of the wrapping 32-bit clock.
inline int64_t elapsed(int32_t from, int32_t to) {
  return (int32_t)((uint32_t)to - (uint32_t)from);
}

// Millions of moves per second, or a plain mark when no time was measured.
void print_speed(FILE* stream, int64_t moves, int64_t ms) {
  if (ms > 0)
    fprintf(stream, " %9.2f", (double)moves / ((double)ms * 1000.0));
  else
    fprintf(stream, " %9s", "-");
}

// ---------------------------------------------------------------------------
// The table of counts. An entry holds, for one position and remaining depth
// d, the counters of the d plies below it: per ply All, Cap, Pmt, 0-0, E.P
// and, but for the last ply (never made, so never a check), Chk; Qsc is All
// less the others. Counts are 32-bit words; a subtree with a larger count
// is not stored. An entry of depth d takes 6d + 1 words, two of them the
// check word pair, so it spans one or more 64-byte lines from the line its
// key selects; entries may overlap, and a later store simply spoils what
// it overlaps.
//
// Threads read and write entries without locks, word by word. The check
// pair is the key mixed with every data word, so an entry torn by two
// stores at once, or half overwritten by a neighbour, fails the check and
// counts as absent.
constexpr int TABLE_LINE_WORDS = 16;
constexpr int TABLE_MIN_DEPTH = 2;  // a last ply is counted faster than looked up
constexpr int entry_words(int depth) { return 6 * depth + 1; }
constexpr int TABLE_SPAN_LINES =
    (entry_words(PERFT_MAX_PLY) + TABLE_LINE_WORDS - 1) / TABLE_LINE_WORDS;

struct PerftTable {
  uint32_t* words;      // (lines + TABLE_SPAN_LINES) lines of 16 words
  uint64_t lines;       // a power of two
  uint64_t line_mask;   // one less than the lines the current walk uses
  int megabytes;
  bool huge;            // from allocate_on_huge_pages, else from calloc
};

PerftTable perft_table;

// Keys for what the position key leaves out or shares: which square is the
// en-passant square (the position key has one key for any of them), the
// remaining depth, and the castling rook and king squares.
uint64_t table_ep_keys[65];
uint64_t table_depth_keys[PERFT_MAX_PLY + 1];
uint64_t table_castle_keys[6][65];

uint64_t split_mix(uint64_t* state) {
  uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Draws the table's own keys, the same in every run.
void draw_table_keys() {
  uint64_t state = 0x5eed0f7e4f7ull;
  for (uint64_t& k : table_ep_keys) k = split_mix(&state);
  table_ep_keys[NO_SQUARE] = 0;
  for (uint64_t& k : table_depth_keys) k = split_mix(&state);
  for (auto& row : table_castle_keys)
    for (uint64_t& k : row) k = split_mix(&state);
}

// The part of the table key that a walk's positions share: the castling
// squares, which no move changes.
uint64_t castle_squares_key(const Position& p) {
  uint64_t key = 0;
  for (int c = 0; c < 2; c++)
    for (int i = 0; i < 3; i++) key ^= table_castle_keys[c * 3 + i][p.castle_squares[c][i]];
  return key;
}

// Key of a position at a remaining depth; castle_key from castle_squares_key.
inline uint64_t table_key(const Position& p, int depth, uint64_t castle_key) {
  return p.key ^ table_ep_keys[p.ep_square] ^ table_depth_keys[depth] ^ castle_key;
}

inline uint32_t* table_entry(uint64_t key) {
  return perft_table.words + (size_t)((key >> 20) & perft_table.line_mask) * TABLE_LINE_WORDS;
}

inline uint32_t load_word(const uint32_t* w) { return __atomic_load_n(w, __ATOMIC_RELAXED); }
inline void store_word(uint32_t* w, uint32_t v) { __atomic_store_n(w, v, __ATOMIC_RELAXED); }

// Mixes one data word into the running check value.
inline uint64_t mix_word(uint64_t h, uint32_t w) {
  h = (h ^ w) * 0x9fb21c651e98df25ull;
  return h ^ (h >> 28);
}

// The counter words of one ply record in table order.
constexpr int WORDS_PER_PLY = 6;

// Adds the stored counts of the d plies below a position to plies[0..d-1];
// false, adding nothing, when the entry is absent or spoilt.
bool table_probe(uint64_t key, int depth, PerftPly* plies) {
  const uint32_t* e = table_entry(key);
  const int n = entry_words(depth);
  uint32_t data[entry_words(PERFT_MAX_PLY)];
  uint64_t h = 0;
  for (int i = 2; i < n; i++) h = mix_word(h, data[i] = load_word(e + i));
  const uint64_t check = load_word(e) | (uint64_t)load_word(e + 1) << 32;
  if ((check ^ h) != key) return false;
  const uint32_t* d = data + 2;
  for (int r = 0; r < depth; r++, d += WORDS_PER_PLY) {
    PerftPly& p = plies[r];
    p.all += d[0];
    p.captures += d[1];
    p.promotions += d[2];
    p.castles += d[3];
    p.en_passant += d[4];
    p.quiet += (int64_t)d[0] - d[1] - d[2] - d[3] - d[4];
    if (r + 1 < depth) p.checks += d[5];
  }
  return true;
}

// The seven counters of d ply records, to take differences of.
struct PlyCounts {
  int64_t all, captures, promotions, castles, en_passant, checks;
};

void save_counts(const PerftPly* plies, int depth, PlyCounts* saved) {
  for (int r = 0; r < depth; r++)
    saved[r] = {plies[r].all,     plies[r].captures,   plies[r].promotions,
                plies[r].castles, plies[r].en_passant, plies[r].checks};
}

// Stores what the d plies below a position added since save_counts.
void table_store(uint64_t key, int depth, const PerftPly* plies, const PlyCounts* saved) {
  uint32_t data[entry_words(PERFT_MAX_PLY)];
  uint32_t* d = data + 2;
  for (int r = 0; r < depth; r++, d += WORDS_PER_PLY) {
    const int64_t v[WORDS_PER_PLY] = {
        plies[r].all - saved[r].all,         plies[r].captures - saved[r].captures,
        plies[r].promotions - saved[r].promotions, plies[r].castles - saved[r].castles,
        plies[r].en_passant - saved[r].en_passant, plies[r].checks - saved[r].checks};
    const int words = r + 1 < depth ? WORDS_PER_PLY : WORDS_PER_PLY - 1;
    for (int i = 0; i < words; i++) {
      if (v[i] > (int64_t)UINT32_MAX) return;
      d[i] = (uint32_t)v[i];
    }
  }
  const int n = entry_words(depth);
  uint64_t h = 0;
  for (int i = 2; i < n; i++) h = mix_word(h, data[i]);
  const uint64_t check = key ^ h;
  uint32_t* e = table_entry(key);
  for (int i = 2; i < n; i++) store_word(e + i, data[i]);
  store_word(e, (uint32_t)check);
  store_word(e + 1, (uint32_t)(check >> 32));
}

size_t table_bytes() {
  return (size_t)(perft_table.lines + TABLE_SPAN_LINES) * TABLE_LINE_WORDS * sizeof(uint32_t);
}

// Frees the table; a walk then goes without one.
void table_free() {
  if (perft_table.huge)
    free_huge_pages(perft_table.words, table_bytes());
  else
    free(perft_table.words);
  perft_table.words = nullptr;
  perft_table.lines = 0;
  perft_table.line_mask = 0;
  perft_table.megabytes = 0;
  perft_table.huge = false;
}

// Allocates a table of at most `megabytes` (a power of two), halving the
// size while the memory cannot be had. False when not even 1 MB can be had.
bool table_allocate(int megabytes) {
  table_free();
  if (megabytes > PERFT_MAX_TABLE_MB) megabytes = PERFT_MAX_TABLE_MB;
  int mb = 1;
  while (mb * 2 <= megabytes) mb *= 2;
  for (; mb >= 1; mb /= 2) {
    const uint64_t lines = ((uint64_t)mb << 20) / (TABLE_LINE_WORDS * sizeof(uint32_t));
    const uint64_t bytes = (lines + TABLE_SPAN_LINES) * TABLE_LINE_WORDS * sizeof(uint32_t);
    if (bytes > (uint64_t)SIZE_MAX) continue;
    // Zeroed memory, on huge pages where the system gives them: each first
    // write to a 4 KB page costs a fault and the clearing of the page, which
    // for a large table adds up to seconds, and the probes, all on random
    // lines, would miss the address-translation cache nearly every time.
    void* block = allocate_on_huge_pages((size_t)bytes);
    perft_table.huge = block != nullptr;
    if (!block) block = calloc((size_t)bytes, 1);
    if (!block) continue;
    perft_table.words = (uint32_t*)block;
    perft_table.lines = lines;
    perft_table.line_mask = lines - 1;
    perft_table.megabytes = mb;
    draw_table_keys();
    return true;
  }
  return false;
}

// Has a walk use only the part of the table its size calls for: about two
// lines per position it may store, estimated from the number of root moves
// as the branching factor. A small walk then writes to (and has the system
// clear) a few pages of a large table instead of all of it; entries of
// earlier walks outside that part are merely out of reach.
void fit_table_to_walk(int root_moves, int depth) {
  double positions = 1;
  for (int i = 2; i < depth; i++) positions *= root_moves > 1 ? root_moves : 1;
  uint64_t lines = 1 << 14;
  while ((double)lines < 2 * positions && lines < perft_table.lines) lines *= 2;
  if (lines > perft_table.lines) lines = perft_table.lines;
  perft_table.line_mask = lines - 1;
}

// Clears the nine counters of PERFT_MAX_PLY ply records.
void clear_counters(PerftPly* plies) {
  for (int p = 0; p < PERFT_MAX_PLY; p++) {
    PerftPly& r = plies[p];
    r.all = r.quiet = r.captures = r.promotions = r.castles = r.en_passant = r.checks = 0;
    r.movegen_ms = r.setmove_ms = 0;
  }
}

// ---------------------------------------------------------------------------
// The walk. One walker is what one thread counts into: its ply records, its
// move buffer, and the table (or none) with the castling part of the keys.
struct Walker {
  PerftPly* plies;
  MoveEntry* moves;
  bool use_table;
  uint64_t castle_key;
};

// Adds the move's kind to its ply record.
inline void count_kind(PerftPly& record, Move m, Square ep_square) {
  record.all += 1;
  if (is_castling(m)) {
    record.castles += 1;
  } else if (move_captured(m) || move_promotion(m)) {
    if (move_promotion(m))
      record.promotions += 1;
    else
      record.captures += 1;
  } else if (move_piece(m) == PAWN && move_to(m) == ep_square) {
    record.en_passant += 1;
  } else {
    record.quiet += 1;
  }
}

// Makes m, timing it into the record.
inline void timed_make(PerftPly& record, Position& position, Move m) {
  const int32_t t = walk_clock_ms();
  make_move(position, m);
  record.setmove_ms += elapsed(t, walk_clock_ms());
}

inline void timed_unmake(PerftPly& record, Position& position) {
  const int32_t t = walk_clock_ms();
  unmake_move(position);
  record.setmove_ms += elapsed(t, walk_clock_ms());
}

template <int KIND>
void walk(Walker& w, int depth, int ply, Position& position, FILE* stream);

// The walk below ply, counting into the walker's ply records; at ply 0 it
// writes the root lines. Compiled once per processor kind (walk<KIND>).
template <int KIND>
inline __attribute__((always_inline)) void walk_body(Walker& w, int depth, int ply,
                                                     Position& position, FILE* stream) {
  PerftPly& record = w.plies[ply];
  if (depth <= 1 && ply > 0) {
    // The last ply is only counted, from the target sets, without a list.
    const int32_t t = walk_clock_ms();
    MoveCounts counts = {};
    count_moves(position, counts);
    record.movegen_ms += elapsed(t, walk_clock_ms());
    record.all += total_moves(counts);
    record.quiet += counts.quiet;
    record.captures += counts.captures;
    record.promotions += counts.promotions;
    record.castles += counts.castles;
    record.en_passant += counts.en_passant;
    return;
  }

  // A position walked before at this depth adds its stored counts.
  const bool use_table = w.use_table && ply > 0 && depth >= TABLE_MIN_DEPTH;
  uint64_t key = 0;
  PlyCounts saved[PERFT_MAX_PLY];
  if (use_table) {
    const int32_t t = walk_clock_ms();
    key = table_key(position, depth, w.castle_key);
    const bool hit = table_probe(key, depth, w.plies + ply);
    record.movegen_ms += elapsed(t, walk_clock_ms());
    if (hit) return;
    save_counts(w.plies + ply, depth, saved);
  }

  MoveList& list = record.list;
  MoveEntry* buffer = ply == 0 ? w.moves : w.plies[ply - 1].list.end;
  const int32_t t1 = walk_clock_ms();
  init_move_list(list, buffer, position);
  generate_all(list);
  const int32_t t2 = walk_clock_ms();
  record.movegen_ms += elapsed(t1, t2);

  const int ep_square = position.ep_square;
  const int notation = position.castle_notation;
  for (MoveEntry* e = list.begin; e != list.end; ++e) {
    const Move m = e->move;
    int32_t root_start = 0;
    if (ply == 0) {
      fputs("   ", stream);
      print_move(stream, m, position, notation);
      root_start = walk_clock_ms();
    }
    if (depth > 1) {
      timed_make(record, position, m);
      if (use_table && depth > TABLE_MIN_DEPTH)
        prefetch_line(table_entry(table_key(position, depth - 1, w.castle_key)));
    }
    count_kind(record, m, ep_square);
    if (depth > 1) {
      if (position.in_check) record.checks += 1;
      walk<KIND>(w, depth - 1, ply + 1, position, stream);
      timed_unmake(record, position);
    }
    if (ply == 0) fprintf(stream, "(%" PRId64 " ms)\n", elapsed(root_start, walk_clock_ms()));
  }

  if (use_table) {
    const int32_t t = walk_clock_ms();
    table_store(key, depth, w.plies + ply, saved);
    record.movegen_ms += elapsed(t, walk_clock_ms());
  }
}

template <>
void walk<CODE_PORTABLE>(Walker& w, int depth, int ply, Position& position, FILE* stream) {
  walk_body<CODE_PORTABLE>(w, depth, ply, position, stream);
}
template <>
TARGET_POPCNT void walk<CODE_POPCNT>(Walker& w, int depth, int ply, Position& position,
                                     FILE* stream) {
  walk_body<CODE_POPCNT>(w, depth, ply, position, stream);
}
template <>
TARGET_BMI2 void walk<CODE_BMI2>(Walker& w, int depth, int ply, Position& position,
                                 FILE* stream) {
  walk_body<CODE_BMI2>(w, depth, ply, position, stream);
}

// The walk compiled for this processor.
void run_walk(Walker& w, int depth, int ply, Position& position, FILE* stream) {
  switch (code_kind()) {
    case CODE_BMI2:
      walk<CODE_BMI2>(w, depth, ply, position, stream);
      break;
    case CODE_POPCNT:
      walk<CODE_POPCNT>(w, depth, ply, position, stream);
      break;
    default:
      walk<CODE_PORTABLE>(w, depth, ply, position, stream);
  }
}

// ---------------------------------------------------------------------------
// Threads. The root moves are shared out: from depth 3 on, each root move
// with one reply is a task of its own, so that many small tasks keep every
// thread busy to the end and threads working side by side stay in the same
// part of the tree, where the table serves them all. Each worker has its
// own position and ply records; the counts are added up afterwards, and the
// root lines are written in list order once every task is done.
struct PerftWorker {
  PerftPly plies[PERFT_MAX_PLY];
  MoveEntry moves[PERFT_MOVE_BUFFER_SIZE];
  int64_t root_ms[MAX_MOVES];  // time spent below each root move
  Position position;
};

PerftWorker* perft_workers;
int perft_thread_count = 1;

// One task: a root move and, from depth 3 on, one of its replies.
struct RootTask {
  int32_t root;
  Move reply;
};

// What the workers of one walk share.
struct RootWork {
  const MoveEntry* roots;
  RootTask tasks[MAX_MOVES * MAX_MOVES];
  int task_count;
  int depth;
  bool split;  // tasks carry a reply
  std::atomic<int> next;
};

RootWork root_work;

// Takes tasks until none is left. A worker keeps its root move made while
// the tasks it takes belong to it.
void work_on_tasks(PerftWorker* worker, RootWork* work, uint64_t castle_key) {
  Walker w = {worker->plies, worker->moves, perft_table.words != nullptr, castle_key};
  Position& position = worker->position;
  PerftPly* plies = worker->plies;
  const Square root_ep = position.ep_square;
  int made_root = -1;
  for (int i; (i = work->next.fetch_add(1, std::memory_order_relaxed)) < work->task_count;) {
    const RootTask& task = work->tasks[i];
    const int32_t start = walk_clock_ms();
    if (!work->split) {
      // Depth 2 or less: the task is the root move and its subtree.
      const Move m = work->roots[task.root].move;
      if (work->depth > 1) {
        timed_make(plies[0], position, m);
        if (position.in_check) plies[0].checks += 1;
        plies[0].list.end = worker->moves;
        run_walk(w, work->depth - 1, 1, position, nullptr);
        timed_unmake(plies[0], position);
      }
      count_kind(plies[0], m, root_ep);
    } else {
      if (made_root != task.root) {
        if (made_root >= 0) timed_unmake(plies[0], position);
        timed_make(plies[0], position, work->roots[task.root].move);
        made_root = task.root;
      }
      const Square ep_square = position.ep_square;
      timed_make(plies[1], position, task.reply);
      count_kind(plies[1], task.reply, ep_square);
      if (position.in_check) plies[1].checks += 1;
      plies[1].list.end = worker->moves;
      run_walk(w, work->depth - 2, 2, position, nullptr);
      timed_unmake(plies[1], position);
    }
    worker->root_ms[task.root] += elapsed(start, walk_clock_ms());
  }
  if (made_root >= 0) timed_unmake(plies[0], position);
}

// perft_timed from ply 0 on the configured threads, with the table if any.
// The root moves (and, from depth 3 on, their replies, which become the
// tasks) are counted here.
void threaded_walk(int depth, Position& position, FILE* stream) {
  RootWork& work = root_work;
  PerftPly& root = perft_plies[0];
  MoveList& list = root.list;
  int32_t t = walk_clock_ms();
  init_move_list(list, perft_moves, position);
  generate_all(list);
  root.movegen_ms += elapsed(t, walk_clock_ms());
  const int root_count = (int)move_count(list);

  work.roots = list.begin;
  work.depth = depth;
  work.split = depth >= 3;
  work.task_count = 0;
  work.next.store(0);
  const Square root_ep = position.ep_square;
  for (int i = 0; i < root_count; i++) {
    const Move m = list.begin[i].move;
    if (!work.split) {
      work.tasks[work.task_count++] = {i, NULL_MOVE};
      continue;
    }
    timed_make(root, position, m);
    count_kind(root, m, root_ep);
    if (position.in_check) root.checks += 1;
    MoveList& replies = perft_plies[1].list;
    t = walk_clock_ms();
    init_move_list(replies, list.end, position);
    generate_all(replies);
    perft_plies[1].movegen_ms += elapsed(t, walk_clock_ms());
    for (const MoveEntry* e = replies.begin; e != replies.end; ++e)
      work.tasks[work.task_count++] = {i, e->move};
    timed_unmake(root, position);
  }

  if (perft_table.words) fit_table_to_walk(root_count, depth);
  int threads = perft_thread_count;
  if (threads > work.task_count) threads = work.task_count > 0 ? work.task_count : 1;
  const uint64_t castle_key = castle_squares_key(position);
  for (int n = 0; n < threads; n++) {
    PerftWorker& worker = perft_workers[n];
    clear_counters(worker.plies);
    for (int i = 0; i < root_count; i++) worker.root_ms[i] = 0;
    worker.position = position;
  }
  // The library reports a thread it cannot start by throwing; the walk then
  // goes on with the threads it has (the tasks are taken, not assigned).
  std::thread helpers[PERFT_MAX_THREADS];
  int started = 1;
  try {
    for (; started < threads; started++)
      helpers[started] = std::thread(work_on_tasks, &perft_workers[started], &work, castle_key);
  } catch (const std::system_error&) {
  }
  work_on_tasks(&perft_workers[0], &work, castle_key);
  for (int n = 1; n < started; n++) helpers[n].join();
  threads = started;

  for (int n = 0; n < threads; n++) {
    for (int p = 0; p < depth; p++) {
      const PerftPly& from = perft_workers[n].plies[p];
      PerftPly& to = perft_plies[p];
      to.all += from.all;
      to.quiet += from.quiet;
      to.captures += from.captures;
      to.promotions += from.promotions;
      to.castles += from.castles;
      to.en_passant += from.en_passant;
      to.checks += from.checks;
      to.movegen_ms += from.movegen_ms;
      to.setmove_ms += from.setmove_ms;
    }
  }
  const int notation = position.castle_notation;
  for (int i = 0; i < root_count; i++) {
    int64_t ms = 0;
    for (int n = 0; n < threads; n++) ms += perft_workers[n].root_ms[i];
    fputs("   ", stream);
    print_move(stream, list.begin[i].move, position, notation);
    fprintf(stream, "(%" PRId64 " ms)\n", ms);
  }
}

// What "go perft" asks between counts whether it is to end early, and how
// many counts are left before it asks again.
bool (*perft_interrupted)();
int32_t counts_before_asking;
bool perft_abandoned;
constexpr int32_t COUNTS_PER_ASK = 1 << 14;  // about a millisecond of counting

// Leaves below a position to `depth` (1 or more), on `buffer` (room for
// the lists of `depth` plies); the last ply counted without a list. Once
// perft_interrupted says so, it returns at once and sets perft_abandoned.
int64_t count_leaves(Position& position, int depth, MoveEntry* buffer) {
  if (depth <= 1) {
    if (--counts_before_asking <= 0) {
      counts_before_asking = COUNTS_PER_ASK;
      if (perft_interrupted && perft_interrupted()) perft_abandoned = true;
    }
    MoveCounts c = {};
    count_moves(position, c);
    return total_moves(c);
  }
  MoveList list;
  init_move_list(list, buffer, position);
  generate_all(list);
  int64_t leaves = 0;
  for (const MoveEntry* e = list.begin; e != list.end && !perft_abandoned; ++e) {
    make_move(position, e->move);
    leaves += count_leaves(position, depth - 1, list.end);
    unmake_move(position);
  }
  return leaves;
}

}  // namespace

void perft_configure(int threads, int table_mb) {
  if (threads < 1) threads = 1;
  if (threads > PERFT_MAX_THREADS) threads = PERFT_MAX_THREADS;
  delete[] perft_workers;
  perft_workers = nullptr;
  perft_thread_count = 1;
  table_free();
  if (threads == 1 && table_mb <= 0) return;

  perft_workers = new (std::nothrow) PerftWorker[threads];
  while (!perft_workers && threads > 1) {
    threads /= 2;
    perft_workers = new (std::nothrow) PerftWorker[threads];
  }
  if (!perft_workers) {
    fputs("perft: no memory for the workers; walking plainly\n", stderr);
    return;
  }
  perft_thread_count = threads;
  if (table_mb > 0) {
    const int wanted = table_mb > PERFT_MAX_TABLE_MB ? PERFT_MAX_TABLE_MB : table_mb;
    if (!table_allocate(wanted))
      fprintf(stderr, "perft: no memory for a table of %d MB; walking without one\n", wanted);
    else if (perft_table.megabytes * 2 <= wanted)
      fprintf(stderr, "perft: a table of %d MB could not be had; using %d MB\n", wanted,
              perft_table.megabytes);
  }
  // One thread without a table is the plain walk.
  if (perft_thread_count == 1 && !perft_table.words) {
    delete[] perft_workers;
    perft_workers = nullptr;
  }
}

void clear_perft_counters() { clear_counters(perft_plies); }

void perft_timed(int depth, int ply, Position& position, FILE* stream) {
  if (depth <= 0 || ply + depth > PERFT_MAX_PLY) return;
  start_tick_clock();
  if (ply == 0 && perft_workers) {
    threaded_walk(depth, position, stream);
  } else {
    Walker w = {perft_plies, perft_moves, false, 0};
    run_walk(w, depth, ply, position, stream);
  }
  stop_tick_clock();
}

void print_perft_tables(FILE* stream, int depth, const char* gap) {
  fputs("\n", stream);
  fputs(TABLE_RULE, stream);
  fprintf(stream, " %1s %9s %9s %9s %9s %9s %9s %9s\n\n", "D", "All", "Qsc", "Cap", "Pmt", "0-0",
          "E.P", "Chk");
  int64_t moves = 0;
  int64_t movegen_ms = 0;
  int64_t setmove_ms = 0;
  for (int j = 1; j <= depth; j++) {
    const PerftPly& r = perft_plies[j - 1];
    fprintf(stream,
            " %1d %9" PRId64 " %9" PRId64 " %9" PRId64 " %9" PRId64 " %9" PRId64 " %9" PRId64
            " %9" PRId64 "\n",
            j, r.all, r.quiet, r.captures, r.promotions, r.castles, r.en_passant, r.checks);
    moves += r.all;
    movegen_ms += r.movegen_ms;
    setmove_ms += r.setmove_ms;
  }
  fputs(gap, stream);
  fprintf(stream, " %1s %12s %12s %12s %12s %12s\n\n", "D", "MoveGen (ms)", "SetMove (ms)",
          "Total (ms)", "MMPS (MGen)", "MMPS (Total)");
  fprintf(stream, " %1d %12" PRId64 " %12" PRId64 " %12" PRId64, depth, movegen_ms, setmove_ms,
          movegen_ms + setmove_ms);
  print_speed(stream, moves, movegen_ms);
  print_speed(stream, moves, movegen_ms + setmove_ms);
  fputs("\n", stream);
  fputs(TABLE_RULE, stream);
}

// Depths above PERFT_MAX_PLY would need more ply records than there are;
// depths of 0 or below walk nothing and print the empty tables.
void perft_report(int depth, Position& position) {
  if (depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    return;
  }
  clear_perft_counters();
  fputs("\n", stdout);
  print_board(stdout, position);
  fputs("\n", stdout);
  perft_timed(depth, 0, position, stdout);
  print_perft_tables(stdout, depth, "\n\n");
  fflush(stdout);
}

void divide(int depth, Position& position) {
  if (depth > PERFT_MAX_PLY) {
    fputs("ERROR\n", stdout);
    return;
  }
  static MoveEntry root_moves[DIVIDE_BUFFER_SIZE];
  MoveList list;
  init_move_list(list, root_moves, position);
  generate_all(list);
  const int notation = position.castle_notation;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    make_move(position, e->move);
    print_move(stdout, e->move, position, notation);
    fputs("\n\n", stdout);
    perft_report(depth - 1, position);
    unmake_move(position);
  }
}

void go_perft(const char* arguments, const Position& position, int notation,
              bool (*interrupted)()) {
  int pos = 0, len;
  if (!next_token(arguments, &pos, &len)) return;
  char token[TOKEN_SIZE];
  copy_token(token, arguments, pos, len);
  const int depth = read_int(token);
  if (depth < 1 || depth > PERFT_MAX_PLY) return;

  static Position copy;
  copy = position;
  clear_undo_stack(copy);
  MoveList list;
  init_move_list(list, perft_moves, copy);
  generate_all(list);
  perft_interrupted = interrupted;
  perft_abandoned = false;
  counts_before_asking = COUNTS_PER_ASK;
  int64_t total = 0;
  for (const MoveEntry* e = list.begin; e != list.end; ++e) {
    int64_t leaves = 1;
    if (depth > 1) {
      make_move(copy, e->move);
      leaves = count_leaves(copy, depth - 1, list.end);
      unmake_move(copy);
    }
    // An abandoned count prints nothing more: no partial line, no total.
    if (perft_abandoned) return;
    char text[6];
    move_to_text(text, e->move, copy, notation);
    if (text[4] == ' ') text[4] = 0;
    send_formatted("%s: %" PRId64 "\n", text, leaves);
    total += leaves;
  }
  send_formatted("\nNodes searched: %" PRId64 "\n", total);
}
