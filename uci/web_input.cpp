// Standard input of the WebAssembly builds. The worker's script (pre.js)
// takes the page's messages, one or more UCI lines each.
//
// Threaded build: the message handler queues each line in the input queue
// (core/platform.cpp), and the UCI loop and the search's poll take them on
// threads of their own.
//
// Single-threaded build (no shared memory, so no threads): the engine runs
// on the worker's own thread, which receives messages only between turns of
// its event loop. The script keeps the lines; reading them yields to the
// event loop (Asyncify unwinds the engine's stack and resumes it), waiting
// when the UCI loop waits, and taking one turn in a few milliseconds when
// the search polls, so stop, isready and quit are read during a search.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstring>

#include "core/platform.h"

#ifdef __EMSCRIPTEN_PTHREADS__

// Called by the worker script for each message: one UCI line, without its
// line feed. Never waits for the engine.
extern "C" EMSCRIPTEN_KEEPALIVE void velmor_post_line(const char* line) {
  // A line without its feed yet is held back by the reader like a line
  // still being typed.
  input_queue_push(line, strlen(line));
  input_queue_push("\n", 1);
}

// Called by the script when its input has ended (standard input under
// Node); a page never ends it, it ends the worker instead (or sends quit).
extern "C" EMSCRIPTEN_KEEPALIVE void velmor_close_input() { input_queue_end(); }

#else

namespace {

// A search polls once a millisecond; the event loop gets a turn at most
// this often, which bounds the answer to "stop" and the time lost to turns.
constexpr double TURN_INTERVAL_MS = 2.0;
double last_turn_ms;

}  // namespace

// Resolves once a line is queued (timeout_ms < 0), a line is queued or
// timeout_ms have passed (timeout_ms > 0), or after one turn of the event
// loop (0). The engine's stack is unwound meanwhile.
EM_ASYNC_JS(void, velmor_wait_for_input, (int timeout_ms), {
  await velmorInputArrival(timeout_ms);
});

// Copies at most `room` queued bytes into buffer; their count, or -1 once
// the input has ended and nothing is queued.
EM_JS(int, velmor_take_input, (char* buffer, int room), {
  return velmorTakeInput(buffer, room);
});

int read_standard_input(char* buffer, int room, int timeout_ms) {
  const double now = emscripten_get_now();
  if (timeout_ms != 0 || now - last_turn_ms >= TURN_INTERVAL_MS) {
    velmor_wait_for_input(timeout_ms);
    last_turn_ms = emscripten_get_now();
  }
  return velmor_take_input(buffer, room);
}

#endif
#endif
