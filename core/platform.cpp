// The system interfaces of core/platform.h: POSIX systems (Linux, Android,
// macOS and the BSDs), Windows, and the browser's WebAssembly worker.
#include "core/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

// Windows and the threaded WebAssembly build read standard input from a
// queue; the single-threaded WebAssembly build reads the worker's own lines
// (uci/web_input.cpp); every other system waits on descriptor 0.
#if defined(_WIN32) || defined(__EMSCRIPTEN_PTHREADS__)
#define VELMOR_INPUT_QUEUE 1
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#endif

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <atomic>
#include <thread>
#else
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#if defined(VELMOR_INPUT_QUEUE)

namespace {

std::mutex queue_mutex;
std::condition_variable queue_filled;
std::string queued;   // bytes not yet read
bool queue_ended;     // no bytes will follow the queued ones

#if defined(_WIN32)
// Blocks in ReadFile on the standard-input handle and queues what comes, so
// that the search's poll never waits: neither for a console line that is
// still being typed, nor on a pipe (where a readiness test of the handle
// would be needed, which not every system that runs Windows programs has).
// The C library is never entered, so this thread holds none of its locks
// when "quit" ends the process under it.
void read_input_handle() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char bytes[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(input, bytes, sizeof bytes, &got, nullptr) || got == 0) break;
    input_queue_push(bytes, got);
  }
  input_queue_end();
}

// The reader starts with the first read, so the command-line modes never
// take standard input away from whatever else reads it.
void start_reader() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(read_input_handle).detach(); });
}
#else
void start_reader() {}
#endif

}  // namespace

void input_queue_push(const char* bytes, size_t count) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    queued.append(bytes, count);
  }
  queue_filled.notify_all();
}

void input_queue_end() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue_ended = true;
  }
  queue_filled.notify_all();
}

int read_standard_input(char* buffer, int room, int timeout_ms) {
  start_reader();
  std::unique_lock<std::mutex> lock(queue_mutex);
  const auto ready = [] { return !queued.empty() || queue_ended; };
  if (timeout_ms < 0)
    queue_filled.wait(lock, ready);
  else if (timeout_ms > 0)
    queue_filled.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
  if (queued.empty()) return queue_ended ? -1 : 0;
  if (room <= 0) return 0;
  const int count = (int)queued.size() < room ? (int)queued.size() : room;
  memcpy(buffer, queued.data(), (size_t)count);
  queued.erase(0, (size_t)count);
  return count;
}

#elif !defined(__EMSCRIPTEN__)

// Descriptor 0, waited on with select(2).
int read_standard_input(char* buffer, int room, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(0, &readable);
  timeval timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int ready = select(1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &timeout);
  if (ready == 0) return 0;
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (room <= 0) return 0;  // the caller hands out a full buffer first
  const ssize_t got = read(0, buffer, (size_t)room);
  if (got > 0) return (int)got;
  return got == 0 || (errno != EINTR && errno != EAGAIN) ? -1 : 0;
}

void input_queue_push(const char*, size_t) {}
void input_queue_end() {}

#endif

#if defined(_WIN32)

namespace {

// Ctrl-C, Ctrl-Break, a closed console window or the end of the session:
// the process ends at once with status 0, as after "quit". Output is
// unbuffered, so nothing written is lost.
BOOL WINAPI end_on_console_event(DWORD) {
  fflush(stdout);
  ExitProcess(0);
  return TRUE;
}

void (*tick_function)();
std::atomic<bool> ticking{false};
// Never destroyed: the process may end while it runs.
std::thread& ticker = *new std::thread;

}  // namespace

void platform_start() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
  SetConsoleCtrlHandler(end_on_console_event, TRUE);
}

// The system timer runs at 1 ms while the ticker does (timeBeginPeriod),
// otherwise a sleep of 1 ms would last a whole 15.6 ms period.
void start_ticker(void (*tick)()) {
  stop_ticker();
  tick_function = tick;
  tick();
  timeBeginPeriod(1);
  ticking.store(true);
  ticker = std::thread([] {
    while (ticking.load(std::memory_order_relaxed)) {
      Sleep(1);
      tick_function();
    }
  });
}

void stop_ticker() {
  if (!ticker.joinable()) return;
  ticking.store(false);
  ticker.join();
  timeEndPeriod(1);
}

#else

namespace {

void (*tick_function)();

void on_alarm(int) { tick_function(); }

}  // namespace

void platform_start() {
#if defined(SIGPIPE)
  signal(SIGPIPE, SIG_IGN);
#endif
}

// The handler stays installed; it only ever runs while the timer is armed.
void start_ticker(void (*tick)()) {
  tick_function = tick;
  static bool handler_installed = false;
  if (!handler_installed) {
    struct sigaction action = {};
    action.sa_handler = on_alarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    handler_installed = true;
  }
  tick();
  itimerval timer = {};
  timer.it_interval.tv_usec = 1000;
  timer.it_value.tv_usec = 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void stop_ticker() {
  itimerval timer = {};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

#endif
