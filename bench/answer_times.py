#!/usr/bin/env python3
"""Whether every answer comes within its time, with any thread count.

For each program, thread count and core count the program runs pinned to
that many processors (FIRST to FIRST+N-1, as "taskset -c" pins it: the
program inherits the affinity) and, timed as a GUI times it (from writing
"go" to reading "bestmove"):

  first     the first search after "setoption name Threads value T" (no
            "isready" between them): "go movetime 200"; limit 200 ms less
            the Move Overhead margin
  wtime     "go wtime 300 btime 300" on --tries positions; limit 300 ms
            less the margin
  movetime  "go movetime 200" on --tries positions; limit 200 ms less the
            margin
  game      a game of --moves moves a side at --tc (default 1+0.01) that the
            program plays against itself, the script keeping both clocks;
            an answer's limit is its side's time left less the margin, and
            a game that ends early is followed by another from the next
            position until the moves are played

The margin is the larger of Move Overhead (--overhead, default 30 ms, as
the option's default) and a twentieth of the time, as the README states.
Printed per row: answers, the longest answer in ms, the answers past their
limit, and for the game the lowest time left. Exit status 1 when any
answer came past its limit.

    bench/answer_times.py [--program build/velmor64]... [--threads 1,16,64,256]
                          [--cores 2,4] [--first-cpu 0] [--tries 10]
                          [--moves 100] [--tc 1+0.01] [--overhead 30]

Figures depend on what else the machine runs; pick --first-cpu so the
pinned processors are otherwise idle.
"""

import argparse
import os
import sys
import time

from reaction import Engine

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "velmor64")

POSITIONS = [
    "startpos",
    "startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
    "fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/3P1N2/PPP1NPPP/R4RK1 w - - 0 10",
    "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "fen 2kr4/2bp2Pr/p4n2/1p3pq1/3Pp2P/1Q3nR1/PPP2Pb1/BBRK2N1 b - - 2 22",
    "fen 1r2k3/p5r1/1ppppnn1/P4qNp/bP1K1pB1/B1P3P1/5P1P/3R2QR b - - 1 31",
    "fen r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq - 0 7",
]


def margin(time_ms, overhead):
    return max(overhead, time_ms // 20)


def answer_move(player):
    """The move of the "bestmove" line last read."""
    words = player.last_line.split()
    return words[1] if len(words) > 1 else None


def timed(player, position, go):
    """Milliseconds from "go" to "bestmove", and the move."""
    player.send(f"position {position}")
    # The GUI's clock runs from before it writes the line.
    sent = time.perf_counter()
    player.send(go)
    read = player.wait_for("bestmove")
    return (read - sent) * 1000.0, answer_move(player)


def play_game(player, moves, base, inc, overhead):
    """Answer times with their limits and the lowest time left."""
    results = []
    lowest = base
    opening = 0
    while len(results) < 2 * moves:
        position = POSITIONS[opening % len(POSITIONS)]
        opening += 1
        played = []
        clock = [base, base]
        side = 0 if " b " not in position else 1
        player.send("ucinewgame")
        while len(results) < 2 * moves:
            line = position + ((" moves " if "moves" not in position else " ") + " ".join(played)
                               if played else "")
            player.send(f"position {line}")
            sent = time.perf_counter()
            player.send(f"go wtime {int(clock[0])} btime {int(clock[1])} winc {inc} binc {inc}")
            took = (player.wait_for("bestmove") - sent) * 1000.0
            move = answer_move(player)
            limit = clock[side] - margin(int(clock[side]), overhead)
            results.append((took, limit))
            clock[side] += inc - took
            lowest = min(lowest, clock[side])
            if move in (None, "0000") or clock[side] <= 0:
                break
            played.append(move)
            side ^= 1
    return results, lowest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", action="append", help="default build/velmor64")
    parser.add_argument("--threads", default="1,16,64,256")
    parser.add_argument("--cores", default="2,4")
    parser.add_argument("--first-cpu", type=int, default=0)
    parser.add_argument("--tries", type=int, default=10)
    parser.add_argument("--moves", type=int, default=100, help="moves a side in the game")
    parser.add_argument("--tc", default="1+0.01", help="the game's clock, BASE+INC in seconds")
    parser.add_argument("--overhead", type=int, default=30, help="the Move Overhead sent, ms")
    args = parser.parse_args()
    base_s, _, inc_s = args.tc.partition("+")
    base, inc = int(float(base_s) * 1000), int(float(inc_s or 0) * 1000)

    print(f"{'program':<10} {'threads':>7} {'cores':>5} {'item':<9} {'answers':>7} "
          f"{'longest ms':>10} {'past limit':>10} {'lowest left':>11}", flush=True)
    late_total = 0
    everywhere = os.sched_getaffinity(0)
    for program in args.program or [DEFAULT_PROGRAM]:
        for cores in [int(c) for c in args.cores.split(",")]:
            for threads in [int(t) for t in args.threads.split(",")]:
                # The program inherits the processors this script may use.
                os.sched_setaffinity(0, range(args.first_cpu, args.first_cpu + cores))
                player = Engine(program, [("Move Overhead", args.overhead)])
                os.sched_setaffinity(0, everywhere)
                rows = []
                player.send(f"setoption name Threads value {threads}")
                took, _ = timed(player, POSITIONS[1], "go movetime 200")
                rows.append(("first", [(took, 200 - margin(200, args.overhead))], None))
                for item, go, limit in (("wtime", "go wtime 300 btime 300", 300),
                                        ("movetime", "go movetime 200", 200)):
                    results = []
                    for i in range(args.tries):
                        took, _ = timed(player, POSITIONS[i % len(POSITIONS)], go)
                        results.append((took, limit - margin(limit, args.overhead)))
                    rows.append((item, results, None))
                results, lowest = play_game(player, args.moves, base, inc, args.overhead)
                rows.append(("game", results, lowest))
                player.close()
                for item, results, lowest in rows:
                    late = sum(1 for took, limit in results if took > limit)
                    late_total += late
                    longest = max(took for took, _ in results)
                    left = f"{lowest:.0f}" if lowest is not None else "-"
                    print(f"{os.path.basename(program):<10} {threads:>7} {cores:>5} {item:<9} "
                          f"{len(results):>7} {longest:>10.0f} {late:>10} {left:>11}", flush=True)
    sys.exit(1 if late_total else 0)


if __name__ == "__main__":
    main()
