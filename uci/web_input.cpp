// Standard input of the WebAssembly build: the worker's message handler
// queues each line the page posts, and the UCI loop and the search's poll
// take them from the queue (core/platform.cpp), on threads of their own.
// The page never ends the input; it ends the worker instead (or sends quit).
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstring>

#include "core/platform.h"

// Called by the worker script for each message: one UCI line, without its
// line feed. Never waits for the engine.
extern "C" EMSCRIPTEN_KEEPALIVE void velmor_post_line(const char* line) {
  // A line without its feed yet is held back by the reader like a line
  // still being typed.
  input_queue_push(line, strlen(line));
  input_queue_push("\n", 1);
}

#endif
