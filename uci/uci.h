// The UCI command interpreter.
#pragma once

#include "search/engine.h"

constexpr int TOKEN_SIZE = 128;
constexpr int LINE_BUFFER_SIZE = 16384;

// Skips blank bytes from text[*pos]; false at the end of the text, else true
// with *pos at the token and *len its length.
bool next_token(const char* text, int* pos, int* len);

void send_identification();
void handle_command(const char* line, Engine& engine);
void handle_go(const char* rest, Engine& engine);
void handle_position(const char* rest, Engine& engine);
void handle_setoption(const char* rest, Engine& engine);
void apply_option(Engine& engine, const char* name, const char* value);

// During a search: takes the bytes waiting on standard input without
// blocking and runs at most one complete line. An unfinished line is kept
// until its line feed arrives.
void poll_input(Engine& engine);

// Like poll_input, but waits up to timeout_ms for input first; for a search
// that has finished and must wait for "stop" or "ponderhit".
void poll_input_wait(Engine& engine, int timeout_ms);

// Set once standard input has reached its end; a running search then ends
// (infinite and ponder searches too), answers, and the process exits.
extern int input_closed;
