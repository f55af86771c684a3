/*
 * Starts a program with three pipes and collects what it writes, on one thread and without
 * blocking for good on either output. start_process fills the ChildProcess that the other
 * functions share, and a descriptor of -1 in it marks a stream that is closed. read_until and
 * wait_exit both gather output through read_some, so text read while waiting for one thing stays
 * in child.output for later searches. run_process shows the usual order: start, write, close the
 * input, wait.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

int64_t clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits up to timeout_ms for output on either pipe and appends what comes.
// False when both pipes have reached their end.
bool read_some(ChildProcess& child, int timeout_ms) {
  pollfd fds[2];
  int count = 0;
  if (child.output_fd >= 0) fds[count++] = {child.output_fd, POLLIN, 0};
  if (child.error_fd >= 0) fds[count++] = {child.error_fd, POLLIN, 0};
  if (count == 0) return false;
  // A timeout or an interrupted poll also returns true; the callers check their own deadlines.
  if (poll(fds, (nfds_t)count, timeout_ms < 0 ? 0 : timeout_ms) <= 0) return true;
  for (int i = 0; i < count; i++) {
    // A pipe whose writer is gone may report POLLHUP without POLLIN, and only the read of 0 bytes
    // that follows closes it here.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[65536];
    const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    const bool is_output = fds[i].fd == child.output_fd;
    if (got > 0) {
      (is_output ? child.output : child.error).append(buffer, (size_t)got);
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (is_output ? child.output_fd : child.error_fd) = -1;
    }
  }
  return true;
}

void reap(ChildProcess& child, int status, const rusage& usage) {
  child.exited = true;
  // A child ended by a signal gets 128 plus its number, so SIGKILL (9) gives 137.
  child.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  child.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

bool start_process(ChildProcess& child, const std::string& path,
                   const std::vector<std::string>& arguments) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return false;
  // Writing to a child that has already exited then fails with EPIPE, which ends write_input,
  // instead of killing the test program.
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept in[1], it would hold its own input open and never see its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // A failed execv reaches the caller as exit status 127, after start_process has returned true.
    // _exit skips the exit handlers and buffers copied from the parent.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child started later would otherwise inherit in[1], and close_input would no longer end this
  // child's input.
  for (int fd : {in[1], out[0], err[0]}) fcntl(fd, F_SETFD, FD_CLOEXEC);
  child.pid = pid;
  child.input_fd = in[1];
  child.output_fd = out[0];
  child.error_fd = err[0];
  return true;
}

void write_input(ChildProcess& child, const std::string& text) {
  size_t done = 0;
  while (child.input_fd >= 0 && done < text.size()) {
    const ssize_t put = write(child.input_fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += (size_t)put;
  }
}

void close_input(ChildProcess& child) {
  if (child.input_fd >= 0) close(child.input_fd);
  child.input_fd = -1;
}

bool read_until(ChildProcess& child, const std::string& text, int timeout_ms, size_t from) {
  const int64_t deadline = clock_ms() + timeout_ms;
  for (;;) {
    // Searching again from `from` finds text split across two reads.
    if (child.output.size() >= from && child.output.find(text, from) != std::string::npos) return true;
    const int64_t left = deadline - clock_ms();
    if (left <= 0) return false;
    if (!read_some(child, (int)left)) return false;
  }
}

bool wait_exit(ChildProcess& child, int timeout_ms) {
  const int64_t deadline = clock_ms() + timeout_ms;
  while (!child.exited) {
    int status = 0;
    rusage usage{};
    const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
    if (done == child.pid) {
      reap(child, status, usage);
      break;
    }
    const int64_t left = deadline - clock_ms();
    if (left <= 0) {
      kill(child.pid, SIGKILL);
      wait4(child.pid, &status, 0, &usage);
      close_input(child);
      return false;
    }
    // Reading between the exit checks keeps the child from blocking on a full pipe. Once both
    // pipes have ended, the sleep prevents a busy loop.
    if (!read_some(child, left < 20 ? (int)left : 20)) usleep(1000);
  }
  // Output written just before the exit may still be in the pipes.
  while (read_some(child, 0) && (child.output_fd >= 0 || child.error_fd >= 0)) {
  }
  close_input(child);
  return true;
}

ChildProcess run_process(const std::string& path, const std::vector<std::string>& arguments,
                         const std::string& input, int timeout_ms) {
  ChildProcess child;
  if (!start_process(child, path, arguments)) return child;
  write_input(child, input);
  close_input(child);
  wait_exit(child, timeout_ms);
  return child;
}
