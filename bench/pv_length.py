#!/usr/bin/env python3
"""How long the reported lines are, as a GUI's analysis pane shows them.

A GUI that analyses a game sends the positions one after another to one
process: forward through the game, then stepping back through the same
positions, with the table kept between them. For every program and thread
count this probe does the same on the games of a file (one "startpos moves
..." line per game, positions after each ply of --plies): "ucinewgame" once
per game, then "go depth D" with MultiPV N on each position forward and then
backward. Of every search it takes the last score line of each line number
and, of those whose score is not a mate, counts a line short when it has
fewer moves than min(depth / 2, 6), the depth being the line's own.

Printed per program, thread count and pass: lines, short lines and their
share. Exit status 1 when a probed program (not --reference) has a share
above --max-short percent in any run.

    bench/pv_length.py [--engine PROGRAM]... [--reference PROGRAM]
                       [--games FILE] [--plies 12-35] [--depth 11]
                       [--reference-depth 14] [--multipv 3] [--threads 1,4]
                       [--hash 64] [--jobs 4] [--max-short 5] [--show]

--reference runs another UCI program the same way, as a yardstick (e.g.
Debian's stockfish package, /usr/games/stockfish, at --reference-depth).
--show prints every short line with its position.
"""

import argparse
import os
import sys
import threading
import time

from multipv_probe import Engine

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_GAMES = os.path.join(HERE, "data", "pv_games.txt")
DEFAULT_ENGINES = [os.path.join(HERE, "..", "build", name) for name in ("velmor64", "velmor32")]


def score_line(line):
    """(number, depth, is_mate, moves) of an "info ... pv" line, else None."""
    words = line.split()
    if not words or words[0] != "info" or "pv" not in words or "score" not in words:
        return None
    at = words.index("score")
    is_mate = words[at + 1] == "mate"
    if "lowerbound" in words or "upperbound" in words:
        return None
    depth = int(words[words.index("depth") + 1])
    number = int(words[words.index("multipv") + 1]) if "multipv" in words else 1
    moves = words[words.index("pv") + 1:]
    return number, depth, is_mate, moves


def search(program, game_moves, plies, depth):
    """The last score line of each line number of one search."""
    program.send("position startpos moves " + " ".join(game_moves[:plies]) if plies
                 else "position startpos")
    program.send(f"go depth {depth}")
    last = {}
    for line in program.until(lambda text: text.startswith("bestmove")):
        parsed = score_line(line)
        if parsed:
            last[parsed[0]] = parsed
    return [last[n] for n in sorted(last)]


def probe_game(path, options, game_moves, plies, depth, show, tally, lock):
    program = Engine(path, options)
    try:
        program.send("ucinewgame")
        program.ready()
        forward = [k for k in plies if k <= len(game_moves)]
        for pass_name, order in (("forward", forward), ("back", forward[::-1])):
            for k in order:
                for number, line_depth, is_mate, moves in search(program, game_moves, k, depth):
                    if is_mate:
                        continue
                    short = len(moves) < min(line_depth // 2, 6)
                    with lock:
                        counts = tally.setdefault(pass_name, [0, 0])
                        counts[0] += 1
                        counts[1] += short
                    if short and show:
                        with lock:
                            print(f"  short ({pass_name}, ply {k}, multipv {number}, depth "
                                  f"{line_depth}): {' '.join(moves)}", flush=True)
    finally:
        program.close()


def run(path, threads, args, games):
    options = [("Hash", args.hash), ("Threads", threads), ("MultiPV", args.multipv)]
    depth = args.depth if path not in args.reference else args.reference_depth
    tally = {}
    lock = threading.Lock()
    pending = list(games)
    failures = []

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                game = pending.pop(0)
            try:
                probe_game(path, options, game, args.plies, depth, args.show, tally, lock)
            except SystemExit as error:
                with lock:
                    failures.append(str(error))

    workers = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    if failures:
        sys.exit(failures[0])
    return depth, tally


def parse_plies(text):
    low, _, high = text.partition("-")
    return list(range(int(low), int(high or low) + 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--engine", action="append", help="program to probe (default: "
                        "build/velmor64 and build/velmor32)")
    parser.add_argument("--reference", action="append", default=[],
                        help="program run the same way as a yardstick")
    parser.add_argument("--games", default=DEFAULT_GAMES, help="one 'startpos moves ...' per line")
    parser.add_argument("--plies", type=parse_plies, default=parse_plies("12-35"),
                        help="positions after these plies of each game, FROM-TO")
    parser.add_argument("--depth", type=int, default=11)
    parser.add_argument("--reference-depth", type=int, default=14)
    parser.add_argument("--multipv", type=int, default=3)
    parser.add_argument("--threads", default="1,4")
    parser.add_argument("--hash", type=int, default=64)
    parser.add_argument("--jobs", type=int, default=4, help="games probed at once")
    parser.add_argument("--max-short", type=float, default=5.0,
                        help="largest share of short lines (percent) a probed program may have")
    parser.add_argument("--show", action="store_true", help="print every short line")
    args = parser.parse_args()

    games = []
    with open(args.games) as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[0] == "startpos" and words[1] == "moves":
                games.append(words[2:])
    engines = args.engine or DEFAULT_ENGINES
    threads = [int(t) for t in args.threads.split(",")]
    print(f"{len(games)} games, plies {args.plies[0]}-{args.plies[-1]}, MultiPV {args.multipv}; "
          f"short: fewer moves than min(depth / 2, 6), mate lines left out", flush=True)
    print(f"{'program':<24} {'threads':>7} {'depth':>5} {'pass':<8} {'lines':>6} {'short':>6} "
          f"{'share':>7}", flush=True)
    failed = False
    started = time.time()
    for path in engines + args.reference:
        for t in threads:
            depth, tally = run(path, t, args, games)
            for pass_name in ("forward", "back"):
                lines, short = tally.get(pass_name, [0, 0])
                share = 100.0 * short / lines if lines else 0.0
                mark = ""
                if path not in args.reference and share > args.max_short:
                    failed = True
                    mark = "  above the limit"
                print(f"{os.path.basename(path):<24} {t:>7} {depth:>5} {pass_name:<8} {lines:>6} "
                      f"{short:>6} {share:>6.1f}%{mark}", flush=True)
    print(f"elapsed {time.time() - started:.0f} s")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
