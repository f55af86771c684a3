// The pipe session of uci_session.h.
#include "uci_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The nps of the last info line after byte `from`; 0 when there is none.
double last_nps(const std::string& output, size_t from) {
  // The last match must lie at or after `from`, otherwise a search that printed no nps would take
  // the figure of an earlier one. The 5 skips the length of " nps ", and strtod stops at the first
  // character after the number.
  const size_t at = output.rfind(" nps ");
  if (at == std::string::npos || at < from) return 0;
  return std::strtod(output.c_str() + at + 5, nullptr);
}

// Sends text and waits for `reply` in what follows; the time it took, or -1.
double exchange(SessionPipe& pipe, const std::string& text, const std::string& reply,
                int timeout_ms) {
  // Marked before the send, so that the same reply to an earlier command cannot match.
  const size_t from = pipe.output().size();
  const Clock::time_point start = Clock::now();
  pipe.send(text);
  return pipe.wait_for(reply, from, timeout_ms) ? ms_since(start) : -1;
}

}  // namespace

SessionFigures run_uci_session(SessionPipe& pipe) {
  SessionFigures f;
  // Works on `f` by reference, so a failed step still returns the figures measured before it,
  // along with the exit status.
  const auto fail = [&](const std::string& what) {
    f.failure = what;
    f.exit_status = pipe.finish(10000);
    return f;
  };
  if (exchange(pipe, "uci\n", "uciok\n", SESSION_START_MS) < 0) return fail("no uciok after uci");

  for (const int threads : {1, 4}) {
    const size_t from = pipe.output().size();
    char text[128];
    std::snprintf(text, sizeof text,
                  "setoption name Threads value %d\nposition startpos\ngo movetime 1500\n", threads);
    if (exchange(pipe, text, "bestmove ", 30000) < 0)
      return fail("no bestmove after go movetime 1500 with Threads " + std::to_string(threads));
    (threads == 1 ? f.nps_1 : f.nps_4) = last_nps(pipe.output(), from);
  }

  // The timed searches above left their own "bestmove " in the output; looking only from here on
  // keeps them out of the check before stop.
  const size_t search_start = pipe.output().size();
  // Waiting for a first info line makes sure the search is running before isready is timed.
  if (exchange(pipe, "go infinite\n", "info depth ", 10000) < 0)
    return fail("go infinite: no info line");
  f.isready_ms = exchange(pipe, "isready\n", "readyok\n", 10000);
  if (f.isready_ms < 0) return fail("isready during go infinite: no readyok");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (pipe.output().find("bestmove ", search_start) != std::string::npos)
    return fail("go infinite answered before stop");
  f.stop_ms = exchange(pipe, "stop\n", "bestmove ", 10000);
  if (f.stop_ms < 0) return fail("stop during go infinite: no bestmove");

  pipe.send("quit\n");
  f.exit_status = pipe.finish(10000);
  // Checked only after quit, so a late reply still leaves a full set of figures. The first limit
  // missed names the failure: isready at 120 ms with exit status 1 reports isready.
  if (f.isready_ms > SESSION_MAX_REPLY_MS) f.failure = "isready answered too late";
  else if (f.stop_ms > SESSION_MAX_REPLY_MS) f.failure = "stop answered too late";
  else if (!(f.nps_4 > f.nps_1)) f.failure = "Threads 4 no faster than Threads 1";
  else if (f.exit_status != 0) f.failure = "quit: exit status " + std::to_string(f.exit_status);
  return f;
}

std::string describe_session(const SessionFigures& f) {
  char text[256];
  // The ratio is 0 when there is no one-thread figure to divide by; 500000 and 1500000 give x3.00.
  std::snprintf(text, sizeof text,
                "isready %.1f ms, stop %.1f ms, nps Threads 1 %.0f, Threads 4 %.0f (x%.2f), exit %d",
                f.isready_ms, f.stop_ms, f.nps_1, f.nps_4, f.nps_1 > 0 ? f.nps_4 / f.nps_1 : 0.0,
                f.exit_status);
  return f.failure.empty() ? text : f.failure + ": " + text;
}
