// Output to the GUI and the dialogue log: every line written goes through
// send_output, every line read through log_input_line, so the log holds the
// whole dialogue in order.
#include "core/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

bool (*debug_log_allowed)(const char* path);

namespace {

FILE* log_file;
// Whether the next byte of output written to the log begins a line.
bool log_at_line_start = true;

// Appends text to the log, each line begun with `mark`; flushed after every
// complete line.
void log_lines(const char* mark, const char* text, size_t length, bool* at_line_start) {
  size_t at = 0;
  while (at < length) {
    const char* feed = (const char*)memchr(text + at, '\n', length - at);
    const size_t end = feed ? (size_t)(feed - text) + 1 : length;
    if (*at_line_start) fputs(mark, log_file);
    fwrite(text + at, 1, end - at, log_file);
    *at_line_start = feed != nullptr;
    if (feed) fflush(log_file);
    at = end;
  }
}

}  // namespace

void send_output(const char* text, size_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
  if (log_file) log_lines("<< ", text, length, &log_at_line_start);
}

void send_text(const char* text) { send_output(text, strlen(text)); }

void send_formatted(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  if (n >= (int)sizeof text) n = (int)sizeof text - 1;
  send_output(text, (size_t)n);
}

void text_add(TextBuffer& t, const char* format, ...) {
  if (t.length + 1 >= t.size) return;
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(t.text + t.length, t.size - t.length, format, args);
  va_end(args);
  if (written <= 0) return;
  // A cut text fills the room but for its ending zero.
  const size_t room = t.size - t.length;
  t.length += (size_t)written < room ? (size_t)written : room - 1;
}

void log_input_line(const char* line) {
  if (!log_file) return;
  const size_t length = strlen(line);
  bool at_line_start = true;
  log_lines(">> ", line, length, &at_line_start);
  if (length == 0 || line[length - 1] != '\n') {
    fputc('\n', log_file);
    fflush(log_file);
  }
}

void set_debug_log(const char* path) {
  if (log_file) {
    if (!log_at_line_start) fputc('\n', log_file);
    fclose(log_file);
    log_file = nullptr;
  }
  log_at_line_start = true;
  if (!path || !*path || strcmp(path, "<empty>") == 0) return;
  errno = ENOENT;
  FILE* file = !debug_log_allowed || debug_log_allowed(path) ? fopen(path, "a") : nullptr;
  if (!file) {
    send_formatted("info string ERROR: Could not open debug log file %s: %s\n", path, strerror(errno));
    return;
  }
  log_file = file;
}

bool debug_log_open() { return log_file != nullptr; }
