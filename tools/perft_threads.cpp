// Threaded perft: the root moves of a walk shared out among worker threads,
// each with its own position and ply records, counting into the table of
// counts that perft_configure sets up for all of them.
#include "tools/perft_threads.h"

#include <cinttypes>
#include <new>
#include <system_error>
#include <thread>

#include "core/move_text.h"
#include "tools/perft_table.h"
#include "tools/perft_walk.h"

namespace {

// The root moves are shared out: from depth 3 on, each root move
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
    worker->root_ms[task.root] += walk_elapsed(start, walk_clock_ms());
  }
  if (made_root >= 0) timed_unmake(plies[0], position);
}

}  // namespace

bool perft_threads_configured() { return perft_workers != nullptr; }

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
  root.movegen_ms += walk_elapsed(t, walk_clock_ms());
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
    perft_plies[1].movegen_ms += walk_elapsed(t, walk_clock_ms());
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
  if (started < threads)
    fprintf(stderr, "perft: only %d of %d threads could be started\n", started, threads);
  work_on_tasks(&perft_workers[0], &work, castle_key);
  for (int n = 1; n < started; n++) helpers[n].join();
  threads = started;

  for (int n = 0; n < threads; n++) {
    for (int p = 0; p < depth; p++) {
      const PerftPly& from = perft_workers[n].plies[p];
      PerftPly& to = perft_plies[p];
      add_counts(to, from);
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


void perft_configure(int threads, int table_mb) {
  if (threads < 1) threads = 1;
  if (threads > PERFT_MAX_THREADS) threads = PERFT_MAX_THREADS;
  delete[] perft_workers;
  perft_workers = nullptr;
  perft_thread_count = 1;
  table_free();
  if (threads == 1 && table_mb <= 0) return;

  const int wanted_threads = threads;
  perft_workers = new (std::nothrow) PerftWorker[threads];
  while (!perft_workers && threads > 1) {
    threads /= 2;
    perft_workers = new (std::nothrow) PerftWorker[threads];
  }
  if (!perft_workers) {
    fputs("perft: no memory for the workers; walking plainly\n", stderr);
    return;
  }
  if (threads < wanted_threads)
    fprintf(stderr, "perft: memory for %d of %d threads only\n", threads, wanted_threads);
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
