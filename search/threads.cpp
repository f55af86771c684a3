// The pool of helper threads: each sleeps on a condition variable between
// searches, is woken by a new search number, searches, and reports back.
#include "search/threads.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/output.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"

namespace {

struct Helper {
  Engine* engine;              // the helper's own record, thread_index >= 1
  uint64_t searches_seen;      // the search number when it last started or was made
  std::atomic<uint64_t> nodes;  // its move count, as last reported
  HelperResult result;
  std::thread thread;
};

// Everything the main thread and the helpers share, guarded by `mutex` but
// for the atomics. Made once and never destroyed: at "quit" the process
// ends while helpers may still be running.
struct Pool {
  std::mutex mutex;
  std::condition_variable wake;  // helpers: a new search, or leave
  std::condition_variable done;  // main thread: every helper has stopped
  uint64_t search_number = 0;
  int busy = 0;  // helpers still searching
  int max_depth = 0;
  bool leaving = false;
  std::vector<Helper*> helpers;
};

Pool& pool() {
  static Pool* const instance = new Pool;
  return *instance;
}

// Set by the main thread to end the helpers' search; read at their node checks.
std::atomic<int> stop_helpers{0};

// The main thread's view: whether it has helpers searching now.
bool helpers_searching = false;

void helper_loop(Helper* helper) {
  Pool& p = pool();
  uint64_t seen = helper->searches_seen;
  for (;;) {
    int max_depth;
    {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.wake.wait(lock, [&] { return p.leaving || p.search_number != seen; });
      if (p.leaving) return;
      seen = p.search_number;
      max_depth = p.max_depth;
    }
    search_as_helper(*helper->engine, max_depth, helper->result);
    helper->nodes.store(helper->engine->stats.node_count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(p.mutex);
    if (--p.busy == 0) p.done.notify_one();
  }
}

void end_helpers() {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.leaving = true;
  }
  p.wake.notify_all();
  for (Helper* h : p.helpers) {
    h->thread.join();
    free_eval_tables(h->engine->tables);
    delete h->engine;
    delete h;
  }
  p.helpers.clear();
  p.leaving = false;
}

// A new helper with its record and tables; nullptr when they cannot be had.
Helper* new_helper(int index) {
  Helper* h = new Helper;
  h->engine = new Engine();
  h->engine->thread_index = index;
  h->nodes.store(0, std::memory_order_relaxed);
  h->result.depth = 0;
  // Made between searches: the next search number is the first it takes.
  h->searches_seen = pool().search_number;
  if (!allocate_eval_tables(h->engine->tables)) {
    delete h->engine;
    delete h;
    return nullptr;
  }
  // The one place that meets an exception: the library reports a thread it
  // cannot start by throwing.
  try {
    h->thread = std::thread(helper_loop, h);
  } catch (const std::system_error&) {
    free_eval_tables(h->engine->tables);
    delete h->engine;
    delete h;
    return nullptr;
  }
  return h;
}

}  // namespace

int threads_count() { return 1 + (int)pool().helpers.size(); }

void threads_set_count(int count) {
  if (count < 1) count = 1;
  if (count > MAX_THREADS) count = MAX_THREADS;
  if (count == threads_count() || helpers_searching) return;
  end_helpers();
  Pool& p = pool();
  for (int index = 1; index < count; ++index) {
    Helper* h = new_helper(index);
    if (!h) break;
    p.helpers.push_back(h);
  }
  // Never fewer threads than asked for without a word.
  if (threads_count() < count)
    send_formatted("info string Threads %d: only %d threads could be started\n", count,
                   threads_count());
}

bool threads_searching() { return helpers_searching; }

void threads_start_search(const Engine& main, int max_depth) {
  Pool& p = pool();
  if (p.helpers.empty()) return;
  stop_helpers.store(0, std::memory_order_relaxed);
  for (Helper* h : p.helpers) {
    Engine& e = *h->engine;
    std::memcpy(&e.position, &main.position, sizeof(Position));
    e.limits = main.limits;
    e.options = main.options;
    e.quiet = 1;
    h->nodes.store(0, std::memory_order_relaxed);
    h->result.depth = 0;
  }
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.max_depth = max_depth;
    p.busy = (int)p.helpers.size();
    p.search_number += 1;
  }
  helpers_searching = true;
  p.wake.notify_all();
}

void threads_stop_search() {
  if (!helpers_searching) return;
  Pool& p = pool();
  stop_helpers.store(1, std::memory_order_relaxed);
  std::unique_lock<std::mutex> lock(p.mutex);
  p.done.wait(lock, [&] { return p.busy == 0; });
  helpers_searching = false;
}

uint64_t threads_nodes() {
  uint64_t sum = 0;
  for (const Helper* h : pool().helpers) sum += h->nodes.load(std::memory_order_relaxed);
  return sum;
}

const HelperResult* threads_deeper_result(int than) {
  const HelperResult* best = nullptr;
  for (const Helper* h : pool().helpers)
    if (h->result.depth > (best ? best->depth : than)) best = &h->result;
  return best;
}

void threads_clear_tables() {
  for (Helper* h : pool().helpers) {
    eval_cache_clear(h->engine->tables.cache);
    pawn_table_clear(h->engine->tables.pawns);
  }
}

void helper_checks(Engine& helper) {
  pool().helpers[helper.thread_index - 1]->nodes.store(helper.stats.node_count,
                                                       std::memory_order_relaxed);
  if (stop_helpers.load(std::memory_order_relaxed)) helper.limits.stop = 1;
}
