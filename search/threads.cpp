// The pool of helper threads: a starter thread sets them up one after the
// other; each then sleeps on a condition variable between searches, is woken
// by a search it is given, searches, and reports back.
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
#include "search/search.h"
#include "search/timeman.h"

namespace {

// How far a helper's own set-up has come.
constexpr int SETTING_UP = 0;
constexpr int READY = 1;   // taking searches
constexpr int FAILED = 2;  // its memory could not be had: it takes none

struct Helper {
  int index;                   // 1 and up, its place in the pool plus one
  Engine* engine;              // its own record, made by the starter
  std::atomic<int> state;
  uint64_t given;              // the search number it is to take next (under the mutex)
  std::atomic<uint64_t> nodes;  // its move count, as last reported
  HelperResult result;
  std::thread thread;
};

// Everything the main thread and the helpers share, guarded by `mutex` but
// for the atomics. Made once and never destroyed: at "quit" the process
// ends while helpers may still be running.
struct Pool {
  std::mutex mutex;
  std::condition_variable wake;   // helpers: a search, or leave
  std::condition_variable done;   // main thread: every helper has stopped
  std::condition_variable set_up;  // main thread: the starter is done
  std::condition_variable running;  // the starter: a helper's thread runs
  uint64_t search_number = 0;
  int busy = 0;      // helpers still searching
  bool starting = false;  // the starter is at work
  int max_depth = 0;
  bool leaving = false;
  bool search_open = false;   // a search is on that a helper made now joins
  int asked = 1;              // the thread count last set
  bool shortfall_said = false;  // fewer threads than asked have been named
  // The root the helpers of the current search copy: the main thread goes
  // on searching its own position while they start.
  Position root;
  SearchLimits limits;
  EngineOptions options;
  std::vector<Helper*> helpers;
};

Pool& pool() {
  static Pool* const instance = new Pool;
  return *instance;
}

// Set to end the helpers' search: by the main thread, or by the helper that
// finds the deadline come. Read at the helpers' node checks.
std::atomic<int> stop_helpers{0};
// The moment the clock ends the current search (NO_DEADLINE while none).
std::atomic<int64_t> search_deadline{NO_DEADLINE};

// The main thread's view: whether it has helpers searching now.
bool helpers_searching = false;

// The helper's record and tables.
bool set_up_helper(Helper* h) {
  Engine* e = new Engine();
  e->thread_index = h->index;
  e->quiet = 1;
  if (!allocate_eval_tables(e->tables)) {
    delete e;
    return false;
  }
  h->engine = e;
  return true;
}

// Gives a helper the current search (under the mutex).
void give_search(Pool& p, Helper* h) {
  h->given = p.search_number;
  h->nodes.store(0, std::memory_order_relaxed);
  h->result.depth = 0;
}

void helper_loop(Helper* helper) {
  Pool& p = pool();
  Engine& e = *helper->engine;
  uint64_t seen = 0;
  // Ready once its thread runs (a thread may start well after it is made,
  // as in the browser, where each is a worker that has to load first). One
  // that starts while a search is on joins it: "go" right after "setoption
  // name Threads" gets every thread as soon as it is there.
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    helper->state.store(READY, std::memory_order_relaxed);
    if (p.search_open) {
      give_search(p, helper);
      p.busy += 1;
    }
  }
  p.running.notify_all();
  for (;;) {
    int max_depth;
    {
      std::unique_lock<std::mutex> lock(p.mutex);
      p.wake.wait(lock, [&] { return p.leaving || helper->given != seen; });
      if (p.leaving) return;
      seen = helper->given;
      max_depth = p.max_depth;
    }
    // Written only while every helper is idle: read without the lock, so
    // that the helpers of a search start side by side.
    std::memcpy(&e.position, &p.root, sizeof(Position));
    e.limits = p.limits;
    e.options = p.options;
    search_as_helper(e, max_depth, helper->result);
    helper->nodes.store(e.stats.node_count, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(p.mutex);
    if (--p.busy == 0) p.done.notify_one();
  }
}

// Sets the helpers up one after the other and starts their threads: the
// memory of a helper is cleared as it is made, and one thread doing that
// beside a search leaves the search its processors, where many at once
// would starve it. Each helper is waited for until its thread runs. A search
// started meanwhile takes the helpers ready so far, and each one that starts
// while it runs joins it.
void starter_loop() {
  Pool& p = pool();
  for (Helper* h : p.helpers) {
    bool made = false;
    {
      std::lock_guard<std::mutex> lock(p.mutex);
      if (p.leaving) break;
    }
    if (set_up_helper(h)) {
      // The one place that meets an exception: the library reports a
      // thread it cannot start by throwing.
      try {
        h->thread = std::thread(helper_loop, h);
        made = true;
      } catch (const std::system_error&) {
        free_eval_tables(h->engine->tables);
        delete h->engine;
        h->engine = nullptr;
      }
    }
    std::unique_lock<std::mutex> lock(p.mutex);
    if (made)
      p.running.wait(lock, [&] { return h->state.load(std::memory_order_relaxed) == READY; });
    else
      h->state.store(FAILED, std::memory_order_relaxed);
  }
  // Helpers left when the pool is ended meanwhile are never made.
  for (Helper* h : p.helpers)
    if (h->state.load(std::memory_order_relaxed) == SETTING_UP)
      h->state.store(FAILED, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(p.mutex);
  p.starting = false;
  p.set_up.notify_all();
}

// Waits until the starter is done.
void wait_for_starter() {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  p.set_up.wait(lock, [&] { return !p.starting; });
}

void end_helpers() {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.leaving = true;
  }
  p.wake.notify_all();
  wait_for_starter();
  for (Helper* h : p.helpers) {
    if (h->thread.joinable()) h->thread.join();
    if (h->engine) {
      free_eval_tables(h->engine->tables);
      delete h->engine;
    }
    delete h;
  }
  p.helpers.clear();
  p.leaving = false;
}

// A helper record that the starter is yet to set up.
Helper* new_helper(int index) {
  Helper* h = new Helper;
  h->index = index;
  h->engine = nullptr;
  h->state.store(SETTING_UP, std::memory_order_relaxed);
  h->nodes.store(0, std::memory_order_relaxed);
  h->result.depth = 0;
  h->given = 0;
  return h;
}

// Never fewer threads than asked for without a word: once the starter is
// done, a shortfall is named once, on the dialogue's own thread.
void say_shortfall() {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.starting || p.shortfall_said) return;
    p.shortfall_said = true;
  }
  if (threads_count() < p.asked)
    send_formatted("info string Threads %d: only %d threads could be started\n", p.asked,
                   threads_count());
}

}  // namespace

int threads_count() {
  int count = 1;
  for (const Helper* h : pool().helpers) count += h->state.load(std::memory_order_relaxed) != FAILED;
  return count;
}

void threads_set_count(int count) {
  if (count < 1) count = 1;
  if (count > MAX_THREADS) count = MAX_THREADS;
  Pool& p = pool();
  // A count asked for again keeps the pool, also when some of it could not
  // be had: every "go" asks.
  if (count == p.asked || helpers_searching) return;
  end_helpers();
  p.asked = count;
  p.shortfall_said = false;
  for (int index = 1; index < count; ++index) p.helpers.push_back(new_helper(index));
  if (p.helpers.empty()) return;
  p.starting = true;
  // Detached: it is waited for by its flag, and may still be finishing
  // when the process ends.
  try {
    std::thread(starter_loop).detach();
  } catch (const std::system_error&) {
    // No thread to do it beside the dialogue: it is done here.
    starter_loop();
  }
  say_shortfall();
}

void threads_wait_ready() {
  wait_for_starter();
  say_shortfall();
}

bool threads_searching() { return helpers_searching; }

void threads_start_search(const Engine& main, int max_depth) {
  Pool& p = pool();
  if (p.helpers.empty()) return;
  say_shortfall();
  // Both before any helper is given the search: a helper may wake at any
  // moment from then on.
  const SearchLimits& limits = main.limits;
  search_deadline.store(limits.ponder | limits.infinite ? NO_DEADLINE : main.clock.deadline_us,
                        std::memory_order_relaxed);
  stop_helpers.store(0, std::memory_order_relaxed);
  int given = 0;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    std::memcpy(&p.root, &main.position, sizeof(Position));
    p.limits = main.limits;
    p.options = main.options;
    p.max_depth = max_depth;
    p.search_number += 1;
    for (Helper* h : p.helpers) {
      if (h->state.load(std::memory_order_relaxed) != READY) continue;
      give_search(p, h);
      given += 1;
    }
    p.busy = given;
    p.search_open = true;
  }
  helpers_searching = true;
  if (given) p.wake.notify_all();
}

void threads_stop_search() {
  if (!helpers_searching) return;
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.mutex);
  p.search_open = false;
  stop_helpers.store(1, std::memory_order_relaxed);
  p.done.wait(lock, [&] { return p.busy == 0; });
  helpers_searching = false;
}

void threads_set_deadline(int64_t deadline_us) {
  search_deadline.store(deadline_us, std::memory_order_relaxed);
}

bool threads_stopping() { return stop_helpers.load(std::memory_order_relaxed) != 0; }

uint64_t threads_nodes() {
  uint64_t sum = 0;
  for (const Helper* h : pool().helpers) sum += h->nodes.load(std::memory_order_relaxed);
  return sum;
}

void threads_forget_search() {
  for (Helper* h : pool().helpers) {
    h->nodes.store(0, std::memory_order_relaxed);
    h->result.depth = 0;
  }
}

const HelperResult* threads_deeper_result(int than) {
  const HelperResult* best = nullptr;
  for (const Helper* h : pool().helpers)
    if (h->result.depth > (best ? best->depth : than)) best = &h->result;
  return best;
}

void threads_clear_tables() {
  threads_wait_ready();
  for (Helper* h : pool().helpers) {
    if (!h->engine) continue;
    eval_cache_clear(h->engine->tables.cache, h->engine->tables.tags);
    pawn_table_clear(h->engine->tables.pawns);
  }
}

void helper_checks(Engine& helper) {
  if (stop_helpers.load(std::memory_order_relaxed)) {
    helper.limits.stop = 1;
    return;
  }
  if (helper.stats.node_count & TIME_CHECK_MASK) return;
  pool().helpers[helper.thread_index - 1]->nodes.store(helper.stats.node_count,
                                                       std::memory_order_relaxed);
  // Any thread may find the deadline come: the main thread, with many
  // threads on few processors, runs only now and then.
  const int64_t deadline = search_deadline.load(std::memory_order_relaxed);
  if (deadline != NO_DEADLINE && now_us() >= deadline) {
    stop_helpers.store(1, std::memory_order_relaxed);
    helper.limits.stop = 1;
  }
}
