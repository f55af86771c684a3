// A program started as a child with pipes on its standard input, output and
// error, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct ChildProcess {
  int pid = -1;
  int input_fd = -1;   // the child's standard input, written by the test
  int output_fd = -1;  // the child's standard output
  int error_fd = -1;   // the child's standard error
  std::string output;  // everything read from standard output so far
  std::string error;   // everything read from standard error so far
  bool exited = false;
  int exit_status = -1;      // the status passed to exit, once exited
  double cpu_seconds = 0.0;  // user plus system time, once exited
};

// Starts `path` with `arguments` (argv[1] onward). False when it cannot start.
bool start_process(ChildProcess& child, const std::string& path,
                   const std::vector<std::string>& arguments = {});

// Writes text to the child's standard input.
void write_input(ChildProcess& child, const std::string& text);

// Closes the child's standard input (end of input).
void close_input(ChildProcess& child);

// Reads output until `text` appears in child.output after byte `from`, the
// output ends, or timeout_ms pass. True when the text was seen.
bool read_until(ChildProcess& child, const std::string& text, int timeout_ms, size_t from = 0);

// Reads all output until the child exits or timeout_ms pass; true when it
// exited (exit_status and cpu_seconds are then set). On a timeout the child
// is killed and false returned.
bool wait_exit(ChildProcess& child, int timeout_ms);

// Runs a program to its end with the given input; a shorthand for the above.
ChildProcess run_process(const std::string& path, const std::vector<std::string>& arguments,
                         const std::string& input, int timeout_ms);
