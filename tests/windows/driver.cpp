// A Windows program that runs the pipe session of tests/uci_session.h on a
// Windows build of the engine through pipes made inside Windows
// (CreatePipe, CreateProcess), as a Windows GUI starts its engines:
//
//     velmor_driver.exe PROGRAM.exe
//
// Prints the session's figures; exits with 0 when every step passed.
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "uci_session.h"

namespace {

// The engine as a child process, with a thread that blocks in ReadFile on
// its output and keeps what comes.
struct Engine {
  PROCESS_INFORMATION process = {};
  HANDLE input = nullptr;   // the engine's standard input, written here
  HANDLE output = nullptr;  // its standard output, read by the reader thread
  std::mutex mutex;
  std::condition_variable grown;
  std::string text;
  bool ended = false;
  std::thread reader;
};

void read_output(Engine* e) {
  char bytes[4096];
  DWORD got = 0;
  while (ReadFile(e->output, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    std::lock_guard<std::mutex> lock(e->mutex);
    e->text.append(bytes, got);
    e->grown.notify_all();
  }
  std::lock_guard<std::mutex> lock(e->mutex);
  e->ended = true;
  e->grown.notify_all();
}

// Starts the program with pipes on its standard input and output; its
// standard error is the driver's own.
bool start(Engine& e, const char* program) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE child_input, child_output;
  if (!CreatePipe(&child_input, &e.input, &inherit, 0)) return false;
  if (!CreatePipe(&e.output, &child_output, &inherit, 0)) return false;
  SetHandleInformation(e.input, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(e.output, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = std::string("\"") + program + "\"";
  const BOOL made = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &e.process);
  CloseHandle(child_input);
  CloseHandle(child_output);
  if (!made) return false;
  e.reader = std::thread(read_output, &e);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: velmor_driver PROGRAM.exe\n", stderr);
    return 2;
  }
  Engine e;
  if (!start(e, argv[1])) {
    std::fprintf(stderr, "velmor_driver: cannot start %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  SessionPipe pipe;
  pipe.send = [&](const std::string& text) {
    DWORD put = 0;
    if (e.input) WriteFile(e.input, text.data(), (DWORD)text.size(), &put, nullptr);
  };
  pipe.wait_for = [&](const std::string& text, size_t from, int timeout_ms) {
    std::unique_lock<std::mutex> lock(e.mutex);
    return e.grown.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
      return e.ended || (e.text.size() >= from && e.text.find(text, from) != std::string::npos);
    }) && e.text.size() >= from && e.text.find(text, from) != std::string::npos;
  };
  pipe.output = [&]() {
    std::lock_guard<std::mutex> lock(e.mutex);
    return e.text;
  };
  pipe.finish = [&](int timeout_ms) {
    if (e.input) CloseHandle(e.input);
    e.input = nullptr;
    DWORD status = (DWORD)-1;
    if (WaitForSingleObject(e.process.hProcess, (DWORD)timeout_ms) != WAIT_OBJECT_0) {
      TerminateProcess(e.process.hProcess, 1);
      WaitForSingleObject(e.process.hProcess, INFINITE);
    } else {
      GetExitCodeProcess(e.process.hProcess, &status);
    }
    return (int)status;
  };
  const SessionFigures figures = run_uci_session(pipe);
  if (e.input) pipe.finish(10000);
  e.reader.join();
  std::printf("Windows-side driver, %s: %s\n", argv[1], describe_session(figures).c_str());
  return figures.failure.empty() ? 0 : 1;
}
