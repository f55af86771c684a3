// Standard input: one accumulation buffer filled by read_standard_input
// (core/platform.h: descriptor 0 on POSIX systems, a reader thread's queue
// on Windows, the page's message queue in the WebAssembly build), shared by
// the UCI loop and the poll during a search, so lines that arrive together
// are never lost and nothing waits unseen in a stdio buffer.
#include <cstring>

#include "core/output.h"
#include "core/platform.h"
#include "uci/uci.h"

int input_closed;
InputSource input_source;

namespace {

char pending[LINE_BUFFER_SIZE];  // bytes read and not yet handed out
int pending_length;
// Set after a line was cut at LINE_BUFFER_SIZE - 1 bytes: what follows up
// to its line feed is dropped, never run as a command of its own.
int dropping_excess;
char poll_line[LINE_BUFFER_SIZE];
// A flood of lines is taken in bounded bites, so the search goes on between them.
constexpr int MAX_LINES_PER_POLL = 64;

inline bool is_blank(char c) { return (signed char)c <= 32; }

// Waits up to timeout_ms (forever when negative) for input, then reads what
// is there. End of input or a read error sets input_closed.
void fill_pending(int timeout_ms) {
  if (input_closed) return;
  if (input_source) {
    const int room = (int)sizeof pending - 1 - pending_length;
    if (room <= 0) return;
    const int got = input_source(pending + pending_length, room);
    if (got > 0)
      pending_length += got;
    else
      input_closed = 1;
    return;
  }
  const int got = read_standard_input(pending + pending_length,
                                      (int)sizeof pending - 1 - pending_length, timeout_ms);
  if (got > 0)
    pending_length += got;
  else if (got < 0)
    input_closed = 1;
}

void end_search(Engine& engine) {
  engine.limits.stop = 1;
  engine.limits.ponder = engine.limits.infinite = 0;
}

void drop_pending(int count) {
  pending_length -= count;
  memmove(pending, pending + count, (size_t)pending_length);
}

// Moves the next complete line from the pending bytes to line, NUL-terminated
// (the line feed kept). A line that fills the buffer without a line feed is
// cut back to its last blank, so no half token is run. After end of input an
// unterminated last line counts as complete.
int take_line(char* line) {
  for (;;) {
    const char* feed = (const char*)memchr(pending, '\n', (size_t)pending_length);
    if (dropping_excess) {
      if (!feed) {
        pending_length = 0;
        return 0;
      }
      drop_pending((int)(feed - pending) + 1);
      dropping_excess = 0;
      continue;
    }
    int length;
    int consumed;
    if (feed) {
      length = consumed = (int)(feed - pending) + 1;
    } else if (pending_length >= LINE_BUFFER_SIZE - 1) {
      consumed = pending_length;
      length = pending_length;
      while (length > 0 && !is_blank(pending[length - 1])) length--;
      if (length == 0) length = pending_length;
      dropping_excess = 1;
    } else if (input_closed && pending_length > 0) {
      length = consumed = pending_length;
    } else {
      return 0;
    }
    memcpy(line, pending, (size_t)length);
    line[length] = 0;
    drop_pending(consumed);
    log_input_line(line);
    return 1;
  }
}

// Runs the complete lines waiting (those already pending, else those the
// bytes arriving within timeout_ms complete) until one of them ends the
// search: the lines after a "stop" wait for the UCI loop, which reads them
// once the search has answered, so a "position" sent right after "stop"
// never reaches the position under the search.
void poll_for(Engine& engine, int timeout_ms) {
  bool have_line = take_line(poll_line);
  if (!have_line) {
    fill_pending(timeout_ms);
    have_line = take_line(poll_line);
  }
  for (int lines = 0; have_line; ++lines) {
    handle_command(poll_line, engine);
    if (engine.limits.stop || lines + 1 == MAX_LINES_PER_POLL) break;
    have_line = take_line(poll_line);
  }
  // Once input has ended nobody can send "stop" or "ponderhit": an infinite
  // or ponder search answers now; a limited one runs to its limit.
  if (input_closed && (engine.limits.infinite | engine.limits.ponder)) end_search(engine);
}

}  // namespace

int read_input_line(char* line) {
  for (;;) {
    if (take_line(line)) return 1;
    if (input_closed) return 0;
    fill_pending(-1);
  }
}

void poll_input(Engine& engine) { poll_for(engine, 0); }

void reset_input() {
  pending_length = 0;
  dropping_excess = 0;
  input_closed = 0;
}

// The search waits here only for a line; after end of input with nothing
// left pending none can come, so it is told to answer instead of waiting on.
void poll_input_wait(Engine& engine, int timeout_ms) {
  poll_for(engine, timeout_ms);
  if (input_closed && pending_length == 0) end_search(engine);
}
