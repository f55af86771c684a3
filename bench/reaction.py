#!/usr/bin/env python3
"""Reaction times and memory of the engine programs, as a GUI sees them.

For each program, each of these is tried --tries times and reported as
minimum / median / maximum wall-clock milliseconds, from the moment the
command is written to the moment the answer is read:

  stop       "stop" during "go infinite" (sent after a random 100-800 ms)
             to "bestmove"
  isready    "isready" during "go infinite" to "readyok"
  ponderhit  "ponderhit" during "go ponder wtime 300 btime 300" to
             "bestmove"; this includes the move's own budget (300/65 ms,
             capped by the Move Overhead margin)
  quit       "quit" during "go infinite" to the end of the process
  fresh      "go wtime 25 btime 25" on a freshly started engine (after
             "uci", "isready" and "position startpos") to "bestmove"

Then the memory: VmRSS and VmHWM from /proc/PID/status after start-up, after
"go movetime 2000" from the start position, and after "setoption name Hash
value 256" and the same search again, shown beside the announced Hash.

    bench/reaction.py [PROGRAM...] [--tries N] [--setoption NAME=VALUE]...
                      [--load N] [--no-memory]

--setoption is sent to every engine after "uci" (e.g. "Threads=8" or
"Move Overhead=10"); --load N keeps N busy-looping processes running for the
whole measurement, to see the engine on a loaded machine. Standard library
only.
"""

import argparse
import os
import random
import select
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ANSWER_TIMEOUT_S = 30.0


class Engine:
    """One program over pipes, read without a helper thread so that the
    moment an answer arrives is taken as soon as it can be read."""

    def __init__(self, path, options):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.fd = self.proc.stdout.fileno()
        self.pending = b""
        self.closed = False
        self.cpu_seconds = None
        self.send("uci")
        self.wait_for("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.wait_for("readyok")

    def send(self, line):
        """Writes one command line; returns the time just after the write."""
        self.proc.stdin.write((line + "\n").encode())
        return time.perf_counter()

    def _read(self, timeout):
        """Reads what arrives within timeout seconds; False at end of output."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0.0))
        if ready:
            data = os.read(self.fd, 1 << 16)
            if not data:
                self.closed = True
                return False
            self.pending += data
        return True

    def wait_for(self, prefix, timeout=ANSWER_TIMEOUT_S):
        """Reads lines until one begins with prefix; returns the time it was
        read, and keeps the line in last_line."""
        end = time.perf_counter() + timeout
        while True:
            while b"\n" in self.pending:
                line, self.pending = self.pending.split(b"\n", 1)
                if line.startswith(prefix.encode()):
                    self.last_line = line.decode()
                    return time.perf_counter()
            left = end - time.perf_counter()
            if left <= 0:
                raise RuntimeError(f"no {prefix!r} within {timeout} s")
            if not self._read(left):
                raise RuntimeError(f"the program ended before {prefix!r}")

    def pump(self, seconds):
        """Keeps reading (and dropping) output for the given time, so the
        engine never waits on a full pipe."""
        end = time.perf_counter() + seconds
        while (left := end - time.perf_counter()) > 0:
            self._read(left)
            self.pending = self.pending[self.pending.rfind(b"\n") + 1:]

    def wait_exit(self, timeout=ANSWER_TIMEOUT_S):
        """Reads to the end of output; returns the time the output ended."""
        end = time.perf_counter() + timeout
        while self._read(end - time.perf_counter()):
            self.pending = self.pending[self.pending.rfind(b"\n") + 1:]
            if time.perf_counter() > end:
                raise RuntimeError("the program did not end")
        ended = time.perf_counter()
        self.reap()
        return ended

    def reap(self):
        """Waits for the process and keeps its user+system time."""
        if self.cpu_seconds is None:
            _, status, usage = os.wait4(self.proc.pid, 0)
            self.proc.returncode = os.waitstatus_to_exitcode(status)
            if self.proc.returncode != 0:
                raise RuntimeError(f"the program ended with status {self.proc.returncode}")
            self.cpu_seconds = usage.ru_utime + usage.ru_stime
        return self.cpu_seconds

    def memory(self):
        """VmRSS and VmHWM in megabytes."""
        fields = {}
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    fields[key] = int(value.split()[0]) / 1024
        return fields["VmRSS"], fields["VmHWM"]

    def close(self):
        """Quits (or kills) the process; returns its user+system time."""
        if self.cpu_seconds is None:
            try:
                self.send("quit")
                self.wait_exit(5.0)
            except (OSError, RuntimeError):
                self.proc.kill()
        return self.reap()


def pause(rng):
    """A random wait before the command under test, 100 to 800 ms."""
    return rng.uniform(0.1, 0.8)


def try_stop(engine, rng):
    """Seconds from "stop" during an infinite search to "bestmove"."""
    engine.send("position startpos moves e2e4")
    engine.send("go infinite")
    engine.pump(pause(rng))
    sent = engine.send("stop")
    return engine.wait_for("bestmove") - sent


def try_isready(engine, rng):
    """Seconds from "isready" during an infinite search to "readyok"."""
    engine.send("position startpos moves d2d4")
    engine.send("go infinite")
    engine.pump(pause(rng))
    sent = engine.send("isready")
    took = engine.wait_for("readyok") - sent
    engine.send("stop")
    engine.wait_for("bestmove")
    return took


def try_ponderhit(engine, rng):
    """Seconds from "ponderhit" on a 300 ms clock to "bestmove"."""
    engine.send("position startpos moves e2e4 e7e5")
    engine.send("go ponder wtime 300 btime 300")
    engine.pump(pause(rng))
    sent = engine.send("ponderhit")
    return engine.wait_for("bestmove") - sent


ITEMS = [
    ("stop", "stop -> bestmove during go infinite", try_stop),
    ("isready", "isready -> readyok during go infinite", try_isready),
    ("ponderhit", "ponderhit -> bestmove, go ponder wtime 300 (budget 4)", try_ponderhit),
]


def measure(program, options, tries, rng):
    """Every item's times in milliseconds, and the engines' process time."""
    times = {key: [] for key, _, _ in ITEMS}
    times["quit"] = []
    times["fresh"] = []
    cpu = 0.0
    engine = Engine(program, options)
    for _ in range(tries):
        for key, _, run in ITEMS:
            times[key].append(run(engine, rng) * 1000)
    cpu += engine.close()
    for _ in range(tries):
        engine = Engine(program, options)
        engine.send("position startpos")
        engine.send("go infinite")
        engine.pump(pause(rng))
        sent = engine.send("quit")
        times["quit"].append((engine.wait_exit() - sent) * 1000)
        cpu += engine.reap()
    for _ in range(tries):
        engine = Engine(program, options)
        engine.send("position startpos")
        engine.send("isready")
        engine.wait_for("readyok")
        sent = engine.send("go wtime 25 btime 25")
        times["fresh"].append((engine.wait_for("bestmove") - sent) * 1000)
        cpu += engine.close()
    return times, cpu


def memory_figures(program, options):
    """(label, announced Hash in MB, VmRSS, VmHWM) after start-up and searches."""
    hash_mb = next((int(v) for n, v in options if n.lower() == "hash"), 64)
    engine = Engine(program, options)
    rows = [("after start-up", hash_mb) + engine.memory()]
    engine.send("position startpos")
    engine.send("go movetime 2000")
    engine.wait_for("bestmove", 30)
    rows.append(("after go movetime 2000", hash_mb) + engine.memory())
    engine.send("setoption name Hash value 256")
    engine.send("isready")
    engine.wait_for("readyok")
    engine.send("go movetime 2000")
    engine.wait_for("bestmove", 30)
    rows.append(("Hash 256, go movetime 2000", 256) + engine.memory())
    engine.close()
    return rows


def start_load(count):
    """N busy-looping processes, each in its own process group."""
    loop = [sys.executable, "-c", "while True: pass"]
    return [subprocess.Popen(loop, stdin=subprocess.DEVNULL, start_new_session=True)
            for _ in range(count)]


def stop_load(workers):
    """Kills the busy processes started by start_load and reaps them."""
    for w in workers:
        w.send_signal(signal.SIGKILL)
    for w in workers:
        w.wait()


def parse_options(texts):
    """(name, value) pairs from NAME=VALUE texts; exits on a malformed one."""
    options = []
    for text in texts:
        name, sep, value = text.partition("=")
        if not sep or not name.strip():
            sys.exit(f"--setoption needs NAME=VALUE, not {text!r}")
        options.append((name.strip(), value.strip()))
    return options


def main():
    """Measures every program given; returns the exit status."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("programs", nargs="*")
    parser.add_argument("--tries", type=int, default=10)
    parser.add_argument("--setoption", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--load", type=int, default=0, metavar="N")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory figures")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    programs = args.programs or [p for p in (os.path.join(ROOT, "build", "velmor64"),
                                             os.path.join(ROOT, "build", "velmor32"))
                                 if os.path.exists(p)]
    if not programs:
        sys.exit("no program given and none built")
    options = parse_options(args.setoption)
    rng = random.Random(args.seed)

    print(f"tries {args.tries}, load {args.load} busy processes on {os.cpu_count()} cores, "
          f"options: {', '.join(f'{n}={v}' for n, v in options) or 'defaults'}")
    labels = [(key, text) for key, text, _ in ITEMS] + [
        ("quit", "quit during go infinite -> process end"),
        ("fresh", "go wtime 25 btime 25 on a fresh engine -> bestmove")]
    workers = start_load(args.load)
    failed = False
    try:
        for program in programs:
            try:
                times, cpu = measure(program, options, args.tries, rng)
            except (OSError, RuntimeError) as e:
                print(f"{program}: FAILED: {e}")
                failed = True
                continue
            print(f"\n{program}  (ms: min / median / max)")
            for key, text in labels:
                t = times[key]
                print(f"  {text:<54} {min(t):7.2f} {statistics.median(t):7.2f} {max(t):7.2f}")
            print(f"  {'engine process time (user+sys) over all tries':<54} {cpu:7.2f} s")
            if args.no_memory:
                continue
            print(f"  memory (MB)                          announced Hash    VmRSS    VmHWM")
            try:
                for label, hash_mb, rss, hwm in memory_figures(program, options):
                    print(f"  {label:<36} {hash_mb:>14} {rss:8.1f} {hwm:8.1f}")
            except (OSError, RuntimeError) as e:
                print(f"  memory: FAILED: {e}")
                failed = True
    finally:
        stop_load(workers)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
