// Standard input of the WebAssembly build: the worker's message handler
// queues each line the page posts, and the UCI loop and the search's poll
// take them from here, on threads of their own.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "uci/uci.h"

namespace {

std::mutex queue_mutex;
std::condition_variable queue_filled;
std::string queued;  // the page's lines not yet read, each with its line feed

}  // namespace

// Called by the worker script for each message: one UCI line, without its
// line feed. Never waits for the engine.
extern "C" EMSCRIPTEN_KEEPALIVE void velmor_post_line(const char* line) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    queued += line;
    queued += '\n';
  }
  queue_filled.notify_all();
}

// The page never ends the input; it ends the worker instead (or sends quit).
int read_standard_input(char* buffer, int room, int timeout_ms) {
  std::unique_lock<std::mutex> lock(queue_mutex);
  const auto filled = [] { return !queued.empty(); };
  if (timeout_ms < 0)
    queue_filled.wait(lock, filled);
  else if (timeout_ms > 0)
    queue_filled.wait_for(lock, std::chrono::milliseconds(timeout_ms), filled);
  if (queued.empty() || room <= 0) return 0;
  const int count = (int)queued.size() < room ? (int)queued.size() : room;
  memcpy(buffer, queued.data(), (size_t)count);
  queued.erase(0, (size_t)count);
  return count;
}

#endif
