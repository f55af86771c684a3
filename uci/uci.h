// The UCI command interpreter, the position and option commands, and the
// input buffer shared by the UCI loop and the poll during a search.
#pragma once

#include "search/engine.h"

constexpr int TOKEN_SIZE = 128;
constexpr int LINE_BUFFER_SIZE = 16384;

// Game moves ("position ... moves", "set") never fill the undo stack past
// this many records, so a search of MAX_PLY plies always has room above them.
constexpr int GAME_UNDO_ROOM = UNDO_DEPTH - MAX_PLY - 8;
// At most this many old records survive when room has to be made.
constexpr int GAME_UNDO_KEEP = GAME_UNDO_ROOM / 2;

// Skips blank bytes from text[*pos]; false at the end of the text, else true
// with *pos at the token and *len its length.
bool next_token(const char* text, int* pos, int* len);

// Copies the token of `len` bytes at text + pos into a TOKEN_SIZE buffer,
// NUL-terminated; a longer token keeps its first TOKEN_SIZE - 1 bytes.
inline void copy_token(char* buffer, const char* text, int pos, int len) {
  if (len > TOKEN_SIZE - 1) len = TOKEN_SIZE - 1;
  for (int i = 0; i < len; i++) buffer[i] = text[pos + i];
  buffer[len] = 0;
}

// Keywords match by prefix and case: the token begins with the keyword.
inline bool word_is(const char* token, const char* keyword) {
  while (*keyword)
    if (*token++ != *keyword++) return false;
  return true;
}

// The same prefix test without regard to ASCII case, for option names and
// combo values, which GUIs write as they please.
inline bool word_is_nocase(const char* token, const char* keyword) {
  for (; *keyword; ++token, ++keyword) {
    const char a = *token >= 'A' && *token <= 'Z' ? (char)(*token + 32) : *token;
    const char b = *keyword >= 'A' && *keyword <= 'Z' ? (char)(*keyword + 32) : *keyword;
    if (a != b) return false;
  }
  return true;
}

// Decimal integer with an optional sign, stopping at the first other byte;
// no digits give 0, values beyond 32 bits are clamped.
int32_t read_int(const char* text);
// Whether text read that way has digits (after its sign), and whether it is
// a whole number: an optional sign, digits and nothing else.
bool number_has_digits(const char* text);
bool is_whole_number(const char* text);
// The same in 64 bits (for node counts); huge values are clamped near 2^63.
int64_t read_int64(const char* text);
int32_t clamp_to_int32(int64_t value);

void send_identification();
void handle_command(const char* line, Engine& engine);
void handle_go(const char* rest, Engine& engine);
// The parsing half of handle_go: fills engine.limits, starts nothing.
void parse_go(const char* rest, Engine& engine);
void handle_position(const char* rest, Engine& engine);
void handle_setoption(const char* rest, Engine& engine);
void apply_option(Engine& engine, const char* name, const char* value);
// Applies the Hash and Clear Hash changes that arrived while helper threads
// were searching (they cannot have the table changed under them).
void apply_deferred_options(Engine& engine);

// Plays a legal game move, first dropping undo records the halfmove clock
// no longer reaches when the stack is at GAME_UNDO_ROOM.
void play_game_move(Position& position, Move move);

// Reads the next line from standard input into line (LINE_BUFFER_SIZE
// bytes), waiting for it; 0 once the input has ended and nothing is left.
// A line too long for the buffer is cut and the rest of it dropped.
int read_input_line(char* line);

// During a search: takes the bytes waiting on standard input without
// blocking and runs the complete lines among them, up to one that ends the
// search. An unfinished line is kept until its line feed arrives.
void poll_input(Engine& engine);

// Like poll_input, but waits up to timeout_ms for input first; for a search
// that has finished and must wait for "stop" or "ponderhit".
void poll_input_wait(Engine& engine, int timeout_ms);

// Set once standard input has reached its end; a running search then ends
// (infinite and ponder searches too), answers, and the process exits.
extern int input_closed;

// Hooks for tests and fuzzing, unset in the programs. While input_source is
// set, input is taken from it instead of descriptor 0: it copies at most
// `room` bytes into buffer without waiting and returns their count, 0 at
// the end of input. While quit_handler is set, "quit" calls it instead of
// ending the process; it must not return.
typedef int (*InputSource)(char* buffer, int room);
extern InputSource input_source;
extern void (*quit_handler)();
// Forgets pending input bytes and the end-of-input mark, for a new source.
void reset_input();
