#!/usr/bin/env python3
"""Whether MultiPV lines are the best moves, measured on positions of real games.

For every position of the file the program searches with MultiPV N to a fixed
depth, then searches every legal move alone ("go depth D searchmoves M") to
the same depth. Every search starts from empty tables (Clear Hash, then
ucinewgame). Scores are clamped to +-CLAMP centipawns (a mate counts as the
bound), so that won positions compare as won. A position is a miss when a
move left out of the reported lines scores more than MARGIN above the lowest
reported line. Printed per program, thread count and MultiPV value: the
misses out of the positions, as a share.

    bench/multipv_probe.py [--engine PROGRAM]... [--positions FILE]
                           [--depth 9] [--multipv 3,5] [--threads 1,4]
                           [--margin 60] [--clamp 400] [--jobs 3]
                           [--hash 64] [--limit N] [--show]

The single-move searches of a position serve every MultiPV value and are
made with the same thread count as the MultiPV searches. Any UCI program
with "go perft 1" (for the legal moves), MultiPV, Threads and Clear Hash
can be probed, e.g. --engine stockfish.

    bench/multipv_probe.py --make-positions RECORD --out FILE [--plies 16,28,40,52]

writes the positions after the given plies of every game of a record of
bench/selfplay.py --record (skipping positions with fewer than two legal
moves or already in the file), one FEN per line, through the first --engine
(its "print" command gives the FEN).
"""

import argparse
import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_POSITIONS = os.path.join(HERE, "data", "multipv_positions.txt")
MATE = 100000


class Engine:
    """One UCI program, started with the given options."""

    def __init__(self, program, options):
        self.program = program
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.send("uci")
        self.until(lambda line: line == "uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.ready()

    def send(self, line):
        """Writes one line to the program."""
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, done):
        """Reads lines up to and including the first for which done() holds."""
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit(f"{self.program} ended unexpectedly")
            line = line.rstrip("\n")
            lines.append(line)
            if done(line):
                return lines

    def ready(self):
        """Waits until the program has taken every line sent so far."""
        self.send("isready")
        self.until(lambda line: line == "readyok")

    def clear(self):
        """Empties the program's tables, as before a new game."""
        self.send("setoption name Clear Hash")
        self.send("ucinewgame")
        self.ready()

    def legal_moves(self, fen):
        """The position's legal moves, as "go perft 1" lists them."""
        self.send(f"position fen {fen}")
        self.send("go perft 1")
        lines = self.until(lambda line: line.startswith("Nodes searched"))
        return [line.split(":")[0] for line in lines if line.endswith(": 1")]

    def fen_after(self, moves):
        """The FEN after the given moves from the start position, from "print"."""
        self.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        self.send("print")
        self.send("isready")
        for line in self.until(lambda line: line == "readyok"):
            words = line.split()
            if words and words[0] in ("FEN:", "Fen:"):
                return " ".join(words[1:])
        sys.exit(f"{self.program} printed no FEN")

    def search(self, fen, depth, multipv, searchmove=None):
        """The lines of the deepest report: a list of (move, score), best first."""
        self.clear()
        self.send(f"setoption name MultiPV value {multipv}")
        self.send(f"position fen {fen}")
        self.send(f"go depth {depth}" + (f" searchmoves {searchmove}" if searchmove else ""))
        latest = {}
        for line in self.until(lambda line: line.startswith("bestmove")):
            parsed = parse_score_line(line)
            if parsed:
                number, line_depth, score, move = parsed
                latest[number] = (line_depth, score, move)
        if not latest:
            return []
        deepest = max(entry[0] for entry in latest.values())
        return [(latest[n][2], latest[n][1]) for n in sorted(latest) if latest[n][0] == deepest]

    def close(self):
        """Ends the program."""
        try:
            self.send("quit")
            self.proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()


def parse_score_line(line):
    """(multipv number, depth, score, first move) of an exact score line, else None."""
    words = line.split()
    if not words or words[0] != "info" or "score" not in words or "pv" not in words:
        return None
    at = words.index("score")
    if words[at + 2:at + 3] and words[at + 2] in ("lowerbound", "upperbound"):
        return None
    kind, value = words[at + 1], int(words[at + 2])
    score = value if kind == "cp" else (MATE - abs(value)) * (1 if value > 0 else -1)
    number = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
    depth = int(words[words.index("depth") + 1])
    pv = words.index("pv")
    if pv + 1 >= len(words):
        return None
    return number, depth, score, words[pv + 1]


def clamp(score, bound):
    """The score within -bound..bound."""
    return max(-bound, min(bound, score))


def probe_position(engine, fen, args):
    """Per MultiPV value: (miss, lowest reported, best left out, its move)."""
    moves = engine.legal_moves(fen)
    alone = {}
    results = {}
    reported = {n: engine.search(fen, args.depth, n) for n in args.multipv}
    for n, lines in reported.items():
        kept = {move for move, _ in lines}
        lowest = min(clamp(score, args.clamp) for _, score in lines) if lines else -args.clamp
        best_out, best_move = None, None
        for move in moves:
            if move in kept:
                continue
            if move not in alone:
                found = engine.search(fen, args.depth, 1, move)
                alone[move] = clamp(found[0][1], args.clamp) if found else -args.clamp
            if best_out is None or alone[move] > best_out:
                best_out, best_move = alone[move], move
        miss = best_out is not None and best_out > lowest + args.margin
        results[n] = (miss, lowest, best_out, best_move, len(lines), len(moves))
    return results


def run_probe(program, threads, fens, args):
    """Probes every position with `args.jobs` copies of the program."""
    work = queue.Queue()
    for index, fen in enumerate(fens):
        work.put((index, fen))
    results = [None] * len(fens)
    options = [("Hash", args.hash), ("Threads", threads)]

    def worker():
        engine = Engine(program, options)
        try:
            while True:
                try:
                    index, fen = work.get_nowait()
                except queue.Empty:
                    return
                results[index] = probe_position(engine, fen, args)
        finally:
            engine.close()

    workers = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return results


def make_positions(args):
    """Writes positions of a selfplay record's games after the chosen plies."""
    engine = Engine(args.engine[0], [])
    plies = [int(p) for p in args.plies.split(",")]
    seen = set()
    fens = []
    with open(args.make_positions) as record:
        for entry in record:
            words = entry.split()
            if "moves" not in words:
                continue
            moves = words[words.index("moves") + 1:]
            for ply in plies:
                if ply > len(moves) - 2:
                    continue
                fen = engine.fen_after(moves[:ply])
                key = " ".join(fen.split()[:4])
                if key in seen or len(engine.legal_moves(fen)) < 2:
                    continue
                seen.add(key)
                fens.append(fen)
    engine.close()
    with open(args.out, "w") as out:
        out.write("# Positions of self-play games (bench/multipv_probe.py --make-positions),\n")
        out.write(f"# after plies {args.plies} of each game; one FEN per line.\n")
        for fen in fens:
            out.write(fen + "\n")
    print(f"{len(fens)} positions written to {args.out}")


def read_positions(path, limit):
    """The FENs of a position file, comment lines and blank lines left out."""
    with open(path) as f:
        fens = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    return fens[:limit] if limit else fens


def main():
    parser = argparse.ArgumentParser(description="MultiPV lines against every move searched alone.")
    parser.add_argument("--engine", action="append", help="program to probe (repeatable; "
                        "default build/velmor64 and build/velmor32)")
    parser.add_argument("--positions", default=DEFAULT_POSITIONS, help="one FEN per line")
    parser.add_argument("--depth", type=int, default=9)
    parser.add_argument("--multipv", default="3,5", help="MultiPV values, comma-separated")
    parser.add_argument("--threads", default="1,4", help="thread counts, comma-separated")
    parser.add_argument("--margin", type=int, default=60, help="centipawns a left-out move may be above")
    parser.add_argument("--clamp", type=int, default=400, help="scores are clamped to +-this")
    parser.add_argument("--jobs", type=int, default=3, help="programs running at once (one thread count "
                        "above 1 runs them one at a time)")
    parser.add_argument("--hash", type=int, default=64, help="table size, MB")
    parser.add_argument("--limit", type=int, default=0, help="only the first N positions")
    parser.add_argument("--show", action="store_true", help="list every miss")
    parser.add_argument("--make-positions", metavar="RECORD", help="build a position file instead")
    parser.add_argument("--out", help="the position file to write with --make-positions")
    parser.add_argument("--plies", default="16,28,40,52", help="plies at which positions are taken")
    args = parser.parse_args()
    if not args.engine:
        args.engine = ["build/velmor64", "build/velmor32"]
    if args.make_positions:
        if not args.out:
            sys.exit("--make-positions needs --out")
        make_positions(args)
        return
    args.multipv = [int(n) for n in args.multipv.split(",")]
    fens = read_positions(args.positions, args.limit)
    print(f"{len(fens)} positions, depth {args.depth}, margin {args.margin} cp, "
          f"scores clamped to +-{args.clamp}")
    for program in args.engine:
        for threads in [int(t) for t in args.threads.split(",")]:
            started = time.time()
            saved_jobs = args.jobs
            if threads > 1:
                args.jobs = 1
            results = run_probe(program, threads, fens, args)
            args.jobs = saved_jobs
            for n in args.multipv:
                misses = [(fens[i], r[n]) for i, r in enumerate(results) if r[n][0]]
                share = 100.0 * len(misses) / len(fens) if fens else 0.0
                print(f"{program} Threads {threads} MultiPV {n}: {len(misses)} of {len(fens)} "
                      f"positions with a move left out > {args.margin} cp above the lowest line "
                      f"({share:.1f}%)")
                if args.show:
                    for fen, (_, lowest, best_out, move, lines, legal) in misses:
                        print(f"    {fen}: lowest line {lowest}, {move} alone {best_out} "
                              f"({lines} lines, {legal} moves)")
            print(f"    ({time.time() - started:.0f} s)")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
