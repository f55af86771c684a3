#!/usr/bin/env python3
"""Speed-up of the parallel search, as ratios measured in one run.

For each thread count (1, 2, 4, 8 by default) the program searches a set of
positions through UCI, twice: for a fixed time ("go movetime", for nodes per
second) and to a fixed depth ("go depth", for the time the main thread needs
to complete it). Every search starts from empty tables (Clear Hash). Printed
per thread count: the summed nodes per second and the summed time to depth,
each with its ratio to one thread.

    bench/threads.py [--program build/velmor64] [--threads 1,2,4,8]
                     [--movetime 2000] [--depth 13] [--hash 64]

Figures depend on what else the machine runs: quote them with its load.
"""

import argparse
import os
import subprocess
import sys
import time

POSITIONS = [
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/3P1N2/PPP1NPPP/R4RK1 w - - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "2kr4/2bp2Pr/p4n2/1p3pq1/3Pp2P/1Q3nR1/PPP2Pb1/BBRK2N1 b - - 2 22",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq - 0 7",
]


class Engine:
    def __init__(self, program, threads, hash_mb):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send(f"setoption name Hash value {hash_mb}")
        self.send(f"setoption name Threads value {threads}")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit("the program ended unexpectedly")
            lines.append(line.rstrip("\n"))
            if line.startswith(prefix):
                return lines

    def search(self, fen, go):
        """Wall seconds to the answer, and the last score line's nodes and time."""
        self.send("setoption name Clear Hash")
        self.send("position fen " + fen)
        self.send("isready")
        self.until("readyok")
        start = time.monotonic()
        self.send(go)
        lines = self.until("bestmove")
        wall = time.monotonic() - start
        nodes = ms = 0
        for line in lines:
            words = line.split()
            if words[:2] == ["info", "score"]:
                nodes = int(words[words.index("nodes") + 1])
                ms = int(words[words.index("time") + 1])
        return wall, nodes, ms

    def close(self):
        self.send("quit")
        self.proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--program", default=os.path.join(root, "build", "velmor64"))
    parser.add_argument("--threads", default="1,2,4,8")
    parser.add_argument("--movetime", type=int, default=2000, help="ms per position for nps")
    parser.add_argument("--depth", type=int, default=13, help="depth for the time to depth")
    parser.add_argument("--hash", type=int, default=64)
    args = parser.parse_args()
    counts = [int(t) for t in args.threads.split(",")]

    print(f"{args.program}: {len(POSITIONS)} positions, movetime {args.movetime} ms, "
          f"depth {args.depth}, Hash {args.hash}; machine load {os.getloadavg()[0]:.1f}")
    print(f"{'threads':>7} {'nps':>12} {'ratio':>6} {'time to depth s':>16} {'ratio':>6}")
    base = None
    for threads in counts:
        engine = Engine(args.program, threads, args.hash)
        nodes = ms = 0
        for fen in POSITIONS:
            _, n, t = engine.search(fen, f"go movetime {args.movetime}")
            nodes += n
            ms += t
        to_depth = sum(engine.search(fen, f"go depth {args.depth}")[0] for fen in POSITIONS)
        engine.close()
        nps = nodes * 1000 / max(ms, 1)
        if base is None:
            base = (nps, to_depth)
        print(f"{threads:>7} {nps:>12.0f} {nps / base[0]:>6.2f} {to_depth:>16.2f} "
              f"{base[1] / to_depth:>6.2f}")


if __name__ == "__main__":
    main()
