#!/usr/bin/env python3
"""Which score xboard gets from polyglot when MultiPV is above 1.

Starts polyglot (Debian's package) on a UCI program with MultiPV N and the
program's Debug Log File in a temporary folder, speaks the xboard protocol
to it as xboard does ("xboard", "protover 2", "new", "post", "st S", then
"go" for every move, so that the program plays both sides), and compares,
for every move, the last thinking line polyglot passed on before "move"
with the program's own lines in its log: the best line of the last
iteration (multipv 1) and the last line written. xboard keeps the score of
the last thinking line before a move for its PGN comment, so this tells
which line's score a saved game carries.

    bench/clients/polyglot_multipv.py [PROGRAM] [--multipv 3] [--moves 12]
                                      [--seconds 1]

Prints one row per move and a summary. Exit status 0 when every move's last
thinking line carries the score of the program's last line (the README's
note), 1 otherwise, 2 when polyglot is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "..", "build", "velmor64")
THINKING = re.compile(r"^\s*(\d+)\s+([+-]?\d+)\s+(\d+)\s+(\d+)\s+(\S.*)$")
SCORE_LINE = re.compile(r"^<< info score (cp|mate) (-?\d+) .*?(?:multipv (\d+) )?pv ")


def find_polyglot():
    return shutil.which("polyglot") or ("/usr/games/polyglot"
                                        if os.access("/usr/games/polyglot", os.X_OK) else None)


class Adapter:
    """polyglot as a child process, its output read line by line."""

    def __init__(self, polyglot, ini):
        self.proc = subprocess.Popen([polyglot, ini], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))
                self.lock.notify_all()
        with self.lock:
            self.lines.append(None)
            self.lock.notify_all()

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def until(self, test, start, timeout):
        """Index of the first line from `start` that passes `test`."""
        end = time.time() + timeout
        with self.lock:
            while True:
                for i in range(start, len(self.lines)):
                    if self.lines[i] is None:
                        sys.exit("polyglot ended")
                    if test(self.lines[i]):
                        return i
                start = len(self.lines)
                left = end - time.time()
                if left <= 0:
                    sys.exit("no answer from polyglot within %d s" % timeout)
                self.lock.wait(left)


def engine_searches(log_path):
    """Per search of the log (from "go" to "bestmove"): the last score of
    line 1 and the score of the last line written, in centipawns (mates as
    None)."""
    searches = []
    current = None
    with open(log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            line = line.rstrip("\n")
            if line.startswith(">> go"):
                current = {"best": None, "last": None}
            elif current is not None and line.startswith("<< bestmove"):
                searches.append(current)
                current = None
            elif current is not None:
                m = SCORE_LINE.match(line)
                if m:
                    score = int(m.group(2)) if m.group(1) == "cp" else None
                    current["last"] = score
                    if m.group(3) in (None, "1"):
                        current["best"] = score
    return searches


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program", nargs="?", default=DEFAULT_PROGRAM)
    parser.add_argument("--multipv", type=int, default=3)
    parser.add_argument("--moves", type=int, default=12)
    parser.add_argument("--seconds", type=int, default=1, help="xboard's st: seconds a move")
    args = parser.parse_args()
    polyglot = find_polyglot()
    if not polyglot:
        print("polyglot_multipv.py: polyglot is missing (apt-get install polyglot)", file=sys.stderr)
        return 2
    program = os.path.abspath(args.program)
    with tempfile.TemporaryDirectory() as folder:
        log_path = os.path.join(folder, "engine.log")
        ini = os.path.join(folder, "engine.ini")
        with open(ini, "w", encoding="utf-8") as f:
            f.write("[PolyGlot]\nEngineCommand = %s\nEngineDir = %s\n[Engine]\n"
                    "Debug Log File = %s\nMultiPV = %d\n" % (program, folder, log_path, args.multipv))
        adapter = Adapter(polyglot, ini)
        adapter.send("xboard")
        adapter.send("protover 2")
        at = adapter.until(lambda l: "done=1" in l, 0, 30) + 1
        for command in ("new", "easy", "post", "st %d" % args.seconds):
            adapter.send(command)
        thinking_scores = []
        for _ in range(args.moves):
            adapter.send("go")
            moved = adapter.until(lambda l: l.startswith("move ") or l.startswith("1-0")
                                  or l.startswith("0-1") or l.startswith("1/2-1/2"),
                                  at, 10 * args.seconds + 30)
            if not adapter.lines[moved].startswith("move "):
                break
            thinking = [THINKING.match(l) for l in adapter.lines[at:moved]]
            thinking = [m for m in thinking if m]
            thinking_scores.append(int(thinking[-1].group(2)) if thinking else None)
            at = moved + 1
        adapter.send("quit")
        try:
            adapter.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            adapter.proc.kill()
        searches = engine_searches(log_path)

    print("move  last thinking line  best line  last line")
    same_last = same_best = compared = 0
    for n, (shown, search) in enumerate(zip(thinking_scores, searches), 1):
        print("%4d  %18s  %9s  %9s" % (n, shown, search["best"], search["last"]))
        if shown is None or search["last"] is None or search["best"] is None:
            continue  # a mate score: polyglot writes it on its own scale
        compared += 1
        same_last += shown == search["last"]
        same_best += shown == search["best"]
    print("%d moves compared (MultiPV %d): the last thinking line has the last line's score in %d, "
          "the best line's in %d" % (compared, args.multipv, same_last, same_best))
    return 0 if compared and same_last == compared else 1


if __name__ == "__main__":
    sys.exit(main())
