#!/usr/bin/env python3
"""Perft counts of a peer UCI program, written as perft-suite lines.

For each FEN (one per line of the input; blank lines and lines starting with
"#" are skipped) the program is asked "go perft D" for D = 1 up to the
deepest depth whose count stays below --max-nodes (and at most --depth), and
the line "FEN;D1 n;D2 n;..." is printed, the form tests/data/*.epd and the
perftsuite mode read. Counts of another engine make reference data for
positions no reference file has.

    bench/peer_perft.py --engine stockfish [--depth 6] [--max-nodes 5000000] FILE
"""

import argparse
import subprocess
import sys


def perft(proc, fen, depth):
    """The total "go perft" reports for `fen` at `depth`."""
    proc.stdin.write(f"position fen {fen}\ngo perft {depth}\n")
    proc.stdin.flush()
    while True:
        line = proc.stdout.readline()
        if not line:
            sys.exit("the program ended unexpectedly")
        if line.startswith("Nodes searched"):
            return int(line.split(":")[1])


def main():
    parser = argparse.ArgumentParser(description="Perft-suite lines from a peer program's counts.")
    parser.add_argument("--engine", required=True, help="UCI program with go perft")
    parser.add_argument("--depth", type=int, default=6, help="deepest depth")
    parser.add_argument("--max-nodes", type=int, default=5000000,
                        help="no deeper once a count reaches this")
    parser.add_argument("fens", help="file of FENs")
    args = parser.parse_args()
    proc = subprocess.Popen([args.engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            text=True, bufsize=1)
    proc.stdin.write("uci\n")
    proc.stdin.flush()
    while proc.stdout.readline().strip() != "uciok":
        pass
    with open(args.fens) as f:
        fens = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    for fen in fens:
        fields = []
        for depth in range(1, args.depth + 1):
            count = perft(proc, fen, depth)
            fields.append(f"D{depth} {count}")
            if count >= args.max_nodes or count == 0:
                break
        print(fen + ";" + ";".join(fields))
        sys.stdout.flush()
    proc.stdin.write("quit\n")
    proc.stdin.flush()
    proc.wait()


if __name__ == "__main__":
    main()
