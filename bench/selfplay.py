#!/usr/bin/env python3
"""Fast games of the engine against itself through UCI.

Two engine processes play each other (colours alternate) at a clock of
2 s + 0.05 s per move; a third process of the same program referees. Every
"bestmove" is checked three ways: it arrives in time (the script keeps the
clocks), exactly once per "go", and it is legal: the referee's
"position ... moves" must accept it (the side to move changes in its "print"
diagram), and after each game the program's own "listmoves" mode lists the
legal moves of every position played, which must contain the move chosen.
Games start with a few random moves taken among the referee's best first
moves, so they differ.

    bench/selfplay.py --engine build/velmor64 --games 100

Exit status 0 when no game saw an illegal move, a missing or double answer,
a loss on time or a crash.
"""

import argparse
import os
import queue
import random
import subprocess
import sys
import tempfile
import threading
import time

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


class EngineError(Exception):
    pass


class Engine:
    """One program in a UCI dialogue; output lines are collected by a thread."""

    def __init__(self, path, name):
        self.name = name
        self.proc = subprocess.Popen(
            [path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0
        )
        self.lines = queue.Queue()
        self.stderr = []
        threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()
        self.send("uci")
        self.wait_for("uciok", 10.0)

    def _read(self, stream, sink):
        for raw in iter(stream.readline, b""):
            sink.put(raw.decode("latin-1").rstrip("\n"))
        sink.put(None)

    def _read_err(self):
        for raw in iter(self.proc.stderr.readline, b""):
            self.stderr.append(raw.decode("latin-1"))

    def send(self, line):
        try:
            self.proc.stdin.write((line + "\n").encode())
        except (BrokenPipeError, OSError) as e:
            raise EngineError(f"{self.name}: cannot write ({e})")

    def next_line(self, timeout):
        try:
            line = self.lines.get(timeout=max(timeout, 0.0))
        except queue.Empty:
            raise EngineError(f"{self.name}: no output within {timeout:.1f} s")
        if line is None:
            raise EngineError(f"{self.name}: exited with status {self.proc.wait()}")
        return line

    def wait_for(self, prefix, timeout):
        """Lines up to and including the first that begins with prefix."""
        end = time.monotonic() + timeout
        seen = []
        while True:
            line = self.next_line(end - time.monotonic())
            seen.append(line)
            if line.startswith(prefix):
                return seen

    def drain(self):
        """Lines already written and not yet read."""
        seen = []
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return seen
            if line is None:
                raise EngineError(f"{self.name}: exited with status {self.proc.wait()}")
            seen.append(line)

    def close(self):
        try:
            self.send("quit")
            self.proc.wait(timeout=5)
        except (EngineError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        return self.proc.returncode


def position_line(moves):
    return "position startpos" + (" moves " + " ".join(moves) if moves else "")


def referee_fen(referee, moves):
    """FEN of the referee's position after the moves it accepted."""
    referee.send(position_line(moves))
    referee.send("print")
    for line in referee.wait_for("   FEN: ", 10.0):
        if line.startswith("   FEN: "):
            return line[len("   FEN: "):].strip()
    raise EngineError("referee: no FEN")


def random_opening_move(referee, moves, rng):
    """A random move among the referee's best few at depth 1."""
    referee.send(position_line(moves))
    referee.send("go depth 1")
    scored = []
    for line in referee.wait_for("bestmove", 10.0):
        words = line.split()
        if line.startswith("info score cp") and "pv" in words:
            scored.append((int(words[3]), words[words.index("pv") + 1]))
    if not scored:
        return None
    best = max(s for s, _ in scored)
    return rng.choice([m for s, m in scored if s >= best - 60])


def insufficient_material(fen):
    placement = fen.split()[0]
    pieces = [c for c in placement if c.isalpha() and c not in "kK"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "nNbB")


def listed_moves(engine_path, fens):
    """The legal moves of each FEN, from the program's "listmoves" mode."""
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "positions.epd")
        target = os.path.join(folder, "moves.txt")
        with open(source, "w") as f:
            for fen in fens:
                f.write(fen + ";D1 1\n")
        subprocess.run([engine_path, "listmoves", source, target], stdout=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=True, timeout=60)
        listings = []
        with open(target) as f:
            for line in f:
                if line.startswith("   Test Case "):
                    listings.append(set())
                elif listings and ": " in line and " Value = " in line:
                    listings[-1].add(line.split(": ", 1)[1].split(" Value = ")[0].strip())
        return listings


def play_game(number, engines, referee, args, rng, report):
    """Plays one game; returns "1-0", "0-1" or "1/2-1/2", or raises EngineError."""
    white, black = engines if number % 2 == 0 else engines[::-1]
    for e in (white, black):
        e.send("ucinewgame")
        e.send("isready")
        e.wait_for("readyok", 10.0)
    moves = []
    fens = [referee_fen(referee, moves)]
    for _ in range(rng.randint(2, 6)):
        m = random_opening_move(referee, moves, rng)
        if m is None:
            break
        moves.append(m)
        fens.append(referee_fen(referee, moves))
    clocks = [args.time, args.time]
    seen = {}
    result = None
    while result is None:
        fen = fens[-1]
        side = 0 if fen.split()[1] == "w" else 1
        key = " ".join(fen.split()[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3 or int(fen.split()[4]) >= 100 or insufficient_material(fen):
            result = "1/2-1/2"
            break
        if len(moves) >= args.max_plies:
            result = "1/2-1/2"
            report["adjudicated"] += 1
            break
        mover = white if side == 0 else black
        stray = [l for l in mover.drain() if l.startswith("bestmove")]
        if stray:
            raise EngineError(f"{mover.name}: answer without a go: {stray}")
        mover.send(position_line(moves))
        go = f"go wtime {clocks[0]} btime {clocks[1]} winc {args.inc} binc {args.inc}"
        start = time.monotonic()
        mover.send(go)
        lines = mover.wait_for("bestmove", clocks[side] / 1000.0 + 5.0)
        used = int((time.monotonic() - start) * 1000)
        report["max_think_ms"] = max(report["max_think_ms"], used)
        clocks[side] -= used
        if clocks[side] < 0:
            report["time_losses"] += 1
            print(f"game {number}: {mover.name} lost on time ({used} ms used) after {len(moves)} plies")
            return "0-1" if side == 0 else "1-0"
        report["min_clock_ms"] = min(report["min_clock_ms"], clocks[side])
        clocks[side] += args.inc
        words = lines[-1].split()
        if len(words) < 2:
            raise EngineError(f"{mover.name}: empty answer {lines[-1]!r}")
        best = words[1]
        if best == "0000":
            in_check = any("score mate 0" in l for l in lines)
            result = ("0-1" if side == 0 else "1-0") if in_check else "1/2-1/2"
            break
        after = referee_fen(referee, moves + [best])
        if after.split()[1] == fen.split()[1]:
            report["illegal"] += 1
            raise EngineError(f"{mover.name}: illegal move {best} in {fen}")
        moves.append(best)
        fens.append(after)
    # Every move chosen must be among the listed legal moves of its position.
    listings = listed_moves(args.engine, fens[:len(moves)])
    for i, (fen, move) in enumerate(zip(fens, moves)):
        if i >= len(listings) or move not in listings[i]:
            report["illegal"] += 1
            raise EngineError(f"move {move} not listed as legal in {fen}")
    report["plies"] += len(moves)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default="build/velmor64", help="program to play")
    parser.add_argument("--games", type=int, default=100)
    parser.add_argument("--time", type=int, default=2000, help="clock per side, ms")
    parser.add_argument("--inc", type=int, default=50, help="increment per move, ms")
    parser.add_argument("--hash", type=int, default=16, help="table size per engine, MB")
    parser.add_argument("--max-plies", type=int, default=400, help="adjudicate a draw after this")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    report = {"illegal": 0, "time_losses": 0, "crashes": 0, "adjudicated": 0, "plies": 0,
              "max_think_ms": 0, "min_clock_ms": args.time}
    results = {"1-0": 0, "0-1": 0, "1/2-1/2": 0}
    failures = 0
    started = time.monotonic()
    engines = [Engine(args.engine, "A"), Engine(args.engine, "B")]
    referee = Engine(args.engine, "referee")
    for e in engines:
        e.send(f"setoption name Hash value {args.hash}")
    referee.send("setoption name Hash value 1")
    referee.send("setoption name MultiPV value 10")
    for number in range(args.games):
        try:
            result = play_game(number, engines, referee, args, rng, report)
            results[result] += 1
        except EngineError as e:
            failures += 1
            print(f"game {number}: FAILED: {e}")
            for i, engine in enumerate(engines):
                if engine.proc.poll() is not None:
                    report["crashes"] += 1
                    engines[i] = Engine(args.engine, engine.name)
                    engines[i].send(f"setoption name Hash value {args.hash}")
            if referee.proc.poll() is not None:
                referee = Engine(args.engine, "referee")
                referee.send("setoption name Hash value 1")
                referee.send("setoption name MultiPV value 10")
        if (number + 1) % 10 == 0:
            print(f"{number + 1} games: {results}", flush=True)
    statuses = [e.close() for e in engines + [referee]]
    elapsed = time.monotonic() - started
    print(f"games {args.games}  +{results['1-0']} ={results['1/2-1/2']} -{results['0-1']} "
          f"(white's view)  adjudicated {report['adjudicated']}")
    print(f"plies {report['plies']}  illegal {report['illegal']}  time losses {report['time_losses']}  "
          f"crashes {report['crashes']}  failed games {failures}  exit statuses {statuses}")
    print(f"longest think {report['max_think_ms']} ms  lowest clock left {report['min_clock_ms']} ms  "
          f"elapsed {elapsed:.0f} s")
    stderr = [line for e in engines + [referee] for line in e.stderr]
    if stderr:
        print("standard error:", "".join(stderr[:20]))
    bad = failures or report["time_losses"] or report["illegal"] or any(statuses) or stderr
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
