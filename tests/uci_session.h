// The UCI session that every build of the program must pass over a pipe, as
// a GUI holds it: "uci", the nps of one search thread and of four, "isready"
// and "stop" during "go infinite" with their latencies, then "quit". The
// same code drives the program from Linux (tests/test_foreign.cpp, through an
// emulator) and from inside Windows (tests/windows/driver.cpp, on pipes made
// there), so it uses nothing but the standard library; the pipe is given as
// three functions.
#pragma once

#include <functional>
#include <string>

struct SessionPipe {
  // Writes text to the program's standard input.
  std::function<void(const std::string& text)> send;
  // Waits until `text` stands in the output after byte `from` (true), the
  // output ends or timeout_ms pass (false); then `output` holds what came.
  std::function<bool(const std::string& text, size_t from, int timeout_ms)> wait_for;
  // All standard output read so far.
  std::function<std::string()> output;
  // Closes the program's input and waits up to timeout_ms for its end; the
  // exit status, or -1 when it did not end in time (it is then killed).
  std::function<int(int timeout_ms)> finish;
};

// Limits the session holds the program to.
constexpr double SESSION_MAX_REPLY_MS = 100.0;  // "isready" and "stop" during a search
constexpr int SESSION_START_MS = 60000;         // an emulator's first start may make its prefix

struct SessionFigures {
  std::string failure;     // empty when every step passed
  double isready_ms = -1;  // "isready" sent during "go infinite" until "readyok"
  double stop_ms = -1;     // "stop" until "bestmove"
  double nps_1 = 0;        // nps of a 1.5 s search with Threads 1, and with Threads 4
  double nps_4 = 0;
  int exit_status = -1;    // after "quit"
};

SessionFigures run_uci_session(SessionPipe& pipe);

// One line with the figures, and the failure if any.
std::string describe_session(const SessionFigures& figures);
