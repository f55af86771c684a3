// The engine's output to the GUI, and the log of the whole dialogue that
// the "Debug Log File" option keeps.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes text to standard output at once (flushed) and, while a log is
// open, appends each of its lines to the log marked "<< ".
void send_output(const char* text, size_t length);
void send_text(const char* text);

// Formats like printf into a buffer of 1024 bytes (a longer text is cut)
// and sends the result.
void send_formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A text formatted piece by piece into a caller's buffer of `size` bytes,
// kept NUL-terminated and cut when the buffer is full; `length` stays below
// `size`. Start it as {buffer, size, 0} with buffer[0] = 0.
struct TextBuffer {
  char* text;
  size_t size;
  size_t length;
};

// Appends one piece formatted like printf.
void text_add(TextBuffer& t, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends one input line (its line feed optional) to the log marked ">> ",
// while a log is open.
void log_input_line(const char* line);

// Closes the log, then opens `path` for appending when it is not empty (nor
// "<empty>", how GUIs show an empty default). A path that cannot be opened
// is named in one "info string" line, and no log is kept.
void set_debug_log(const char* path);

// Whether a log is open.
bool debug_log_open();

// Hook for the fuzzer, unset in the programs: while set, it decides which
// paths may be opened as a log (false: treated as unopenable).
extern bool (*debug_log_allowed)(const char* path);
