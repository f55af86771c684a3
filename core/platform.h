// What differs between the systems the programs run on (POSIX systems,
// Windows, the browser's WebAssembly worker), in a few functions that the
// rest of the program calls without testing the system itself. The memory
// of the large tables is in core/memory.h, the clock in search/timeman.h.
#pragma once

#include <cstddef>

// Sets up the process once at start-up, after the standard streams are made
// unbuffered: a GUI that goes away must not end the process by a signal
// (writes then fail quietly, and the end of input ends the run with status
// 0). On Windows the standard streams are also switched to binary, so that
// lines go out as on every other system, and Ctrl-C, Ctrl-Break or a closed
// console window end the process with status 0.
void platform_start();

// The platform's standard input: waits up to timeout_ms (forever when
// negative) for bytes and copies at most `room` of them into buffer. Returns
// their count, 0 when none came in time, -1 at the end of input or on a read
// error. On POSIX systems descriptor 0 is waited on with select; on Windows
// a thread of its own blocks in ReadFile and queues what it reads (a console
// that holds a half-typed line then never stops the search); in the
// browser's worker the page's lines are queued.
int read_standard_input(char* buffer, int room, int timeout_ms);

// The queue that a reader thread (or the worker's message handler) fills
// for read_standard_input where it has one: bytes as they came, and the end
// of input. Never waits for the reading side.
void input_queue_push(const char* bytes, size_t count);
void input_queue_end();

// Calls tick() about once a millisecond, from now until stop_ticker: by an
// interval timer's signal on POSIX systems, by a thread of its own on
// Windows (which has no such signal). tick() must be safe to run in a signal
// handler. Calls tick() once at the start.
void start_ticker(void (*tick)());
void stop_ticker();
