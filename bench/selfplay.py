#!/usr/bin/env python3
"""Matches between two programs, or two option sets of one program, through UCI.

Engine A (--engine) plays engine B (--engine2, by default the same program)
at a clock of BASE + INC seconds (--tc, default 2+0.05). Each game starts
fresh engine processes; --concurrency N plays N games at once. Openings come
in pairs: every opening is played twice with the colours swapped, so the
luck of colour and opening cancels out. An opening is a few random moves
taken among the referee's best first moves, a line of --openings FILE (one
FEN or "startpos moves ..." per line), or with --chess960 a random Chess960
start position.

A referee, a further process of the program (--referee, by default A's
program), checks every "bestmove": it arrives in time (the script keeps the
clocks), exactly once per "go", and it is legal: the referee's
"position ... moves" must accept it (the side to move changes in its "print"
diagram), and after each game the referee program's "listmoves" mode lists
the legal moves of every position played, which must contain the move chosen.
The referee also decides mate and stalemate. Games end besides by threefold
repetition, the fifty-move rule, insufficient material, the ply cap, and
with --adjudicate (on by default when A and B differ) by agreed scores.

    bench/selfplay.py --engine build/velmor64 --games 100
    bench/selfplay.py --engine build/velmor64 --engine2 build/velmor32 \\
        --games 200 --tc 1+0.05 --concurrency 4
    bench/selfplay.py --option2 Hash=1 --games 100 --concurrency 4

--scores FILE writes one JSON line per finished game with the score each
engine reported for each of its moves (centipawns from the mover's side,
null for the opening's moves or a move without a score, a mate as +-(100000
- distance)) and the material of the position it searched (pawns 1, knights
and bishops 3, rooks 5, queens 9, both colours), for fitting the engine's
win/draw/loss model (bench/wdl_fit.py).

The report gives the results from A's point of view with the Elo difference,
its 95% error bar and the likelihood of superiority, and for each program the
illegal moves, missing and double answers, losses on time, crashes, the
longest think and the lowest clock left. Exit status 0 only when none of
those failures happened and no game had to be voided.
"""

import argparse
import json
import math
import os
import queue
import random
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ENGINE = os.path.join(os.path.dirname(HERE), "build", "velmor64")

MATE_SCORE = 100000        # a reported mate, in centipawns, before the distance
GRACE_S = 5.0              # how long past its clock an engine may stay silent
HANDSHAKE_S = 10.0         # time allowed for "uciok" and "readyok"
FAILURE_KINDS = ("illegal", "missing", "double", "time", "crash", "stderr")

# Knight placements of the Scharnagl numbering: the two knights on the five
# squares left after the bishops and the queen, indexed by (n // 96).
KNIGHT_TABLE = ("NN---", "N-N--", "N--N-", "N---N", "-NN--",
                "-N-N-", "-N--N", "--NN-", "--N-N", "---NN")


class EngineError(Exception):
    """An engine misbehaved; kind is one of FAILURE_KINDS."""

    def __init__(self, engine, kind, message):
        super().__init__(f"{engine.label}: {message}")
        self.engine = engine
        self.kind = kind


# Every process started, so that an interrupted run leaves none behind.
live_processes = set()
live_lock = threading.Lock()


def start_process(argv, **kwargs):
    """Starts a program in its own session and registers it for the clean-up."""
    proc = subprocess.Popen(argv, start_new_session=True, **kwargs)
    with live_lock:
        live_processes.add(proc)
    return proc


def forget_process(proc):
    """Drops a process that has been waited for from the clean-up list."""
    with live_lock:
        live_processes.discard(proc)


def kill_all_processes():
    """Kills every process still running; called on exit and on interruption."""
    with live_lock:
        procs = list(live_processes)
        live_processes.clear()
    for proc in procs:
        if proc.poll() is None:
            proc.kill()
    for proc in procs:
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


class Engine:
    """One program in a UCI dialogue; output lines are collected by a thread."""

    def __init__(self, path, label, options=()):
        self.label = label
        self.path = path
        self.killed = False
        self.lines = queue.Queue()
        self.stderr = []
        self.announced = set()
        self.proc = None
        try:
            # Buffered pipes: an unbuffered readline reads one byte per system call.
            self.proc = start_process([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE)
        except OSError as e:
            raise EngineError(self, "crash", f"cannot start {path} ({e})")
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()
        try:
            self.send("uci")
            for line in self.wait_for("uciok", HANDSHAKE_S):
                words = line.split()
                if len(words) > 2 and words[0] == "option" and words[1] == "name":
                    end = words.index("type") if "type" in words else len(words)
                    self.announced.add(" ".join(words[2:end]))
            for name, value in options:
                self.send(f"setoption name {name} value {value}")
            self.sync()
        except EngineError:
            self.kill()
            self.close()
            raise

    def _read(self):
        """Reader thread: queues each output line, then None at the end of output."""
        for raw in iter(self.proc.stdout.readline, b""):
            self.lines.put(raw.decode("latin-1").rstrip("\r\n"))
        self.lines.put(None)

    def _read_err(self):
        """Reader thread: keeps what the program writes on standard error."""
        for raw in iter(self.proc.stderr.readline, b""):
            self.stderr.append(raw.decode("latin-1").rstrip("\r\n"))

    def send(self, line):
        """Writes one line; a closed pipe is the engine's crash."""
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError) as e:
            raise EngineError(self, "crash", f"cannot write ({e}), exit status {self.proc.wait()}")

    def next_line(self, timeout):
        """The next output line; silence for timeout seconds or the end of output is an error."""
        try:
            line = self.lines.get(timeout=max(timeout, 0.0))
        except queue.Empty:
            raise EngineError(self, "missing", f"no output within {timeout:.1f} s")
        if line is None:
            self.lines.put(None)  # later reads see the end too
            raise EngineError(self, "crash", f"exited with status {self.proc.wait()}")
        return line

    def wait_for(self, first_word, timeout):
        """Lines up to and including the first whose first word is first_word."""
        end = time.monotonic() + timeout
        seen = []
        while True:
            line = self.next_line(end - time.monotonic())
            seen.append(line)
            words = line.split()
            if words and words[0] == first_word:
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
                self.lines.put(None)
                return seen
            seen.append(line)

    def sync(self):
        """Waits for "readyok"; returns the "bestmove" lines that came before it."""
        self.send("isready")
        return [l for l in self.wait_for("readyok", HANDSHAKE_S) if l.split()[:1] == ["bestmove"]]

    def kill(self):
        """Kills the process; its exit status then counts for nothing."""
        self.killed = True
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()

    def close(self):
        """Ends the process; returns its exit status (None when it was or had to be killed)."""
        status = None
        if self.proc is None:
            return None
        if self.proc.poll() is None and not self.killed:
            try:
                self.send("quit")
                self.proc.wait(timeout=5)
            except (EngineError, subprocess.TimeoutExpired):
                pass
        if self.proc.poll() is None:
            self.proc.kill()
        elif not self.killed:
            status = self.proc.returncode
        self.proc.wait()
        forget_process(self.proc)
        return status


# Text of positions and moves.

def position_line(base, moves):
    """The "position" command for a start ("startpos" or "fen ...") and moves."""
    return f"position {base}" + (" moves " + " ".join(moves) if moves else "")


def board_of(fen):
    """Square name -> piece letter of the placement field of a FEN."""
    board = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                board["abcdefgh"[f % 8] + str(8 - r)] = c
                f += 1
    return board


def insufficient_material(fen):
    """Neither side can mate: bare kings, a lone minor piece, or only bishops on one colour."""
    board = board_of(fen)
    others = {sq: p for sq, p in board.items() if p not in "kK"}
    if not others or (len(others) == 1 and next(iter(others.values())) in "nNbB"):
        return True
    if all(p in "bB" for p in others.values()):
        colours = {("abcdefgh".index(sq[0]) + int(sq[1])) % 2 for sq in others}
        return len(colours) == 1
    return False


MATERIAL_WEIGHTS = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}


def material_of(fen):
    """Pawns 1, knights and bishops 3, rooks 5, queens 9, of both colours, in a FEN."""
    return sum(MATERIAL_WEIGHTS.get(c.lower(), 0) for c in fen.split()[0])


def castling_aliases(fen, move):
    """Other spellings of a castling move: king takes rook for the king's two-square
    step from the e-file, and the two-square step for king takes rook."""
    if len(move) != 4 or move[1] != move[3]:
        return []
    board = board_of(fen)
    white = fen.split()[1] == "w"
    king, rook = ("K", "R") if white else ("k", "r")
    frm, to = move[:2], move[2:]
    if board.get(frm) != king:
        return []
    files = "abcdefgh"
    f, t = files.index(frm[0]), files.index(to[0])
    if board.get(to) == rook:
        return [frm + ("g" if t > f else "c") + frm[1]]
    if frm[0] == "e" and abs(t - f) == 2:
        step = 1 if t > f else -1
        rooks = [files[x] + frm[1] for x in range(f + step, 8 if step > 0 else -1, step)
                 if board.get(files[x] + frm[1]) == rook]
        return [frm + rooks[-1]] if rooks else []
    return []


def scharnagl(number):
    """White's back rank of Chess960 start position number (0 to 959), e.g. 518 -> RNBQKBNR."""
    rank = [None] * 8
    n, light = divmod(number, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    free = [i for i in range(8) if rank[i] is None]
    rank[free[queen]] = "Q"
    free = [i for i in range(8) if rank[i] is None]
    for i, mark in zip(free, KNIGHT_TABLE[n]):
        if mark == "N":
            rank[i] = "N"
    free = [i for i in range(8) if rank[i] is None]
    for i, piece in zip(free, "RKR"):
        rank[i] = piece
    return "".join(rank)


def chess960_fen(number):
    """FEN of a Chess960 start position with the rook files as castling field."""
    rank = scharnagl(number)
    rooks = [i for i, p in enumerate(rank) if p == "R"]
    files = "".join("abcdefgh"[i] for i in reversed(rooks))
    return f"{rank.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{rank} w {files.upper()}{files} - 0 1"


def parse_opening_line(line):
    """(base, moves) of a line holding a FEN or "startpos", optionally with "moves ..."."""
    words = line.split()
    moves = []
    if "moves" in words:
        i = words.index("moves")
        words, moves = words[:i], words[i + 1:]
    if words and words[0] == "position":
        words = words[1:]
    if words == ["startpos"]:
        return "startpos", moves
    if words and words[0] == "fen":
        words = words[1:]
    if len(words) == 4:
        words += ["0", "1"]
    if len(words) < 6:
        return None
    return "fen " + " ".join(words[:6]), moves


def last_score(lines):
    """The score of the last "info ... score" line of the first principal variation, in
    centipawns from the engine's side (mates beyond +-99000), or None without one."""
    score = None
    for line in lines:
        words = line.split()
        if not words or words[0] != "info" or "score" not in words:
            continue
        if "multipv" in words:
            i = words.index("multipv")
            if i + 1 < len(words) and words[i + 1] != "1":
                continue
        i = words.index("score")
        try:
            kind, value = words[i + 1], int(words[i + 2])
        except (IndexError, ValueError):
            continue
        if kind == "cp":
            score = value
        elif kind == "mate":
            score = MATE_SCORE - value if value > 0 else -MATE_SCORE - value
    return score


# The referee: one process per worker, used for the positions after each move.

class Referee:
    """A copy of the referee program that turns move lists into FENs and settles game ends."""

    def __init__(self, path, chess960):
        self.path = path
        options = [("Hash", "1"), ("MultiPV", "10")]
        if chess960:
            options.append(("UCI_Chess960", "true"))
        self.engine = Engine(path, "referee", options)

    def fen(self, base, moves):
        """FEN of the referee's position after the moves it accepted."""
        self.engine.send(position_line(base, moves))
        self.engine.send("print")
        return self.engine.wait_for("FEN:", HANDSHAKE_S)[-1].split(None, 1)[1].strip()

    def search(self, base, moves):
        """Lines of a short search of the position, up to "bestmove"."""
        self.engine.send(position_line(base, moves))
        self.engine.send("go depth 1")
        return self.engine.wait_for("bestmove", HANDSHAKE_S)

    def game_over(self, base, moves):
        """None while the side to move has a move, else "mate" or "stalemate"."""
        lines = self.search(base, moves)
        words = lines[-1].split()
        if len(words) >= 2 and words[1] not in ("0000", "(none)"):
            return None
        return "mate" if last_score(lines) == -MATE_SCORE else "stalemate"

    def random_move(self, base, moves, rng):
        """A random move among the referee's best few after a short search."""
        best_lines = {}
        for line in self.search(base, moves):
            words = line.split()
            if words[:1] != ["info"] or "pv" not in words or "score" not in words:
                continue
            i = words.index("score")
            if words[i + 1] != "cp":
                continue
            k = words[words.index("multipv") + 1] if "multipv" in words else "1"
            pv = words.index("pv")
            if pv + 1 < len(words):
                best_lines[k] = (int(words[i + 2]), words[pv + 1])
        if not best_lines:
            return None
        best = max(s for s, _ in best_lines.values())
        return rng.choice(sorted(m for s, m in best_lines.values() if s >= best - 60))

    def listed_moves(self, fens):
        """The legal moves of each FEN, from the program's "listmoves" mode."""
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "positions.epd")
            target = os.path.join(folder, "moves.txt")
            with open(source, "w") as f:
                for fen in fens:
                    f.write(fen + ";D1 1\n")
            proc = start_process([self.path, "listmoves", source, target], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            forget_process(proc)
            listings = []
            if os.path.exists(target):
                with open(target) as f:
                    for line in f:
                        if line.startswith("   Test Case "):
                            listings.append(set())
                        elif listings and ": " in line and " Value = " in line:
                            listings[-1].add(line.split(": ", 1)[1].split(" Value = ")[0].strip())
            return listings

    def close(self):
        """Ends the referee process; returns its exit status."""
        return self.engine.close()


# The match.

class Side:
    """What plays as A or B: the program, its options and its failure counts."""

    def __init__(self, label, path, options):
        self.label = label
        self.path = path
        self.options = options
        self.counts = dict.fromkeys(FAILURE_KINDS, 0)
        self.max_think_ms = 0
        self.min_clock_ms = None
        self.moves = 0
        self.stderr_sample = []
        self.notes = set()

    def describe(self):
        """The program with the options it is given."""
        opts = ", ".join(f"{n}={v}" for n, v in self.options)
        return self.path + (f" ({opts})" if opts else "")


class Match:
    """Shared state of the games in flight: the openings, the results and the counts."""

    def __init__(self, args, side_a, side_b):
        self.args = args
        self.sides = {"A": side_a, "B": side_b}
        self.lock = threading.Lock()
        self.next_game = 0
        self.stopping = False
        self.openings = {}          # pair -> slot of its opening (base, moves, name)
        self.file_openings = None
        self.results = {"w": 0, "d": 0, "l": 0}
        self.white_results = {"1-0": 0, "1/2-1/2": 0, "0-1": 0}
        self.reasons = {}
        self.finished = 0
        self.void = 0
        self.referee_failures = 0
        self.script_errors = 0
        self.plies = 0
        self.record_file = None
        self.scores_file = None

    def take_game(self):
        """The number of the next game to play, or None when all are taken or the match stops."""
        with self.lock:
            if self.stopping or self.next_game >= self.args.games:
                return None
            self.next_game += 1
            return self.next_game - 1

    def opening(self, pair, referee):
        """The opening of a pair, made by the first of its two games to ask for it
        (again by the other if that failed); None once the match is stopping."""
        while True:
            with self.lock:
                slot = self.openings.get(pair)
                owner = slot is None or slot["failed"]
                if owner:
                    slot = self.openings[pair] = {"done": threading.Event(), "failed": False,
                                                  "opening": None}
            if owner:
                try:
                    slot["opening"] = self.make_opening(pair, referee)
                except BaseException:
                    slot["failed"] = True
                    raise
                finally:
                    slot["done"].set()
            while not slot["done"].wait(0.5):
                if self.stopping:
                    return None
            if not slot["failed"]:
                return slot["opening"]

    def make_opening(self, pair, referee):
        """(base, moves, name) of the pair's opening: a file line, a Chess960 start or random moves."""
        rng = random.Random(f"{self.args.seed}/{pair}")
        if self.file_openings:
            return self.file_openings[pair % len(self.file_openings)]
        if self.args.chess960:
            number = rng.randrange(960)
            return "fen " + chess960_fen(number), [], f"Chess960 #{number}"
        moves = []
        for _ in range(rng.randint(2, 6)):
            move = referee.random_move("startpos", moves, rng)
            if move is None:
                break
            moves.append(move)
        return "startpos", moves, "startpos moves " + " ".join(moves)

    def write_record(self, number, players, result, reason, base, moves):
        """One line of the --record file: game, white, black, result, reason and the game."""
        if self.record_file:
            with self.lock:
                self.record_file.write(f"{number} {players[0].label}-{players[1].label} {result} "
                                       f"{reason.replace(' ', '_')} {position_line(base, moves)}\n")
                self.record_file.flush()

    def write_scores(self, number, players, result, reason, base, moves, first_mover, scores,
                     materials):
        """One line of the --scores file: the game with each move's score and material;
        first_mover ("w" or "b") is the side to move at the game's first ply."""
        if self.scores_file:
            line = json.dumps({"game": number, "white": players[0].label, "black": players[1].label,
                               "result": result, "reason": reason, "first_mover": first_mover,
                               "position": position_line(base, moves),
                               "scores": scores, "material": materials})
            with self.lock:
                self.scores_file.write(line + "\n")
                self.scores_file.flush()

    def record(self, number, a_white, result, reason, plies):
        """Counts a finished game; result is from white's view, None for a void game."""
        with self.lock:
            if self.stopping:
                return
            self.finished += 1
            if result is None:
                self.void += 1
            else:
                self.white_results[result] += 1
                a_points = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}[result]
                if not a_white:
                    a_points = 1.0 - a_points
                self.results["w" if a_points == 1.0 else "l" if a_points == 0.0 else "d"] += 1
                self.reasons[reason] = self.reasons.get(reason, 0) + 1
                self.plies += plies
            if self.finished % self.args.progress == 0 and self.finished < self.args.games:
                r = self.results
                print(f"{self.finished} games: A +{r['w']} ={r['d']} -{r['l']}  "
                      f"{elo_text(r['w'], r['d'], r['l'])}", flush=True)

    def count(self, side, kind):
        """Counts one failure of a kind for side A or B."""
        with self.lock:
            side.counts[kind] += 1


def loss_for(side):
    """The result, from white's view, of a game lost by side (0 white, 1 black)."""
    return "0-1" if side == 0 else "1-0"


def play_game(match, number, referee):
    """Plays game number with fresh engines; returns (result from white's view or None, reason, plies)."""
    args = match.args
    pair, a_white = number // 2, number % 2 == 0
    opening = match.opening(pair, referee)
    if opening is None:
        return None, "interrupted", 0
    base, opening_moves, opening_name = opening
    moves = list(opening_moves)  # the pair's other game plays the same opening
    side_of = {}
    engines = []
    try:
        for label in ("A", "B"):
            side = match.sides[label]
            engine = Engine(side.path, label, side.options)
            engines.append(engine)
            side_of[engine] = side
            for name, _ in side.options:
                if name not in engine.announced and name not in side.notes:
                    with match.lock:
                        side.notes.add(name)
                    print(f"note: {label} does not announce the option {name!r}", flush=True)
    except EngineError as e:
        for engine in engines:
            engine.close()
        if not match.stopping:
            match.count(match.sides[e.engine.label], e.kind)
            print(f"game {number}: VOID: {e}", flush=True)
        return None, "void", 0

    a, b = engines
    white, black = (a, b) if a_white else (b, a)
    players = (white, black)
    opening_plies = len(moves)
    try:
        return run_game(match, number, referee, base, moves, players, side_of, opening_name,
                        opening_plies)
    finally:
        for engine in engines:
            status = engine.close()
            side = side_of[engine]
            if status not in (None, 0) and not match.stopping:
                match.count(side, "crash")
                print(f"game {number}: {engine.label} ended with exit status {status}", flush=True)
            if engine.stderr:
                with match.lock:
                    side.counts["stderr"] += len(engine.stderr)
                    side.stderr_sample.extend(engine.stderr[:5 - len(side.stderr_sample)])


def run_game(match, number, referee, base, moves, players, side_of, opening_name, opening_plies):
    """The moves of one game after the opening; see play_game."""
    args = match.args
    fens = [referee.fen(base, moves[:i]) for i in range(len(moves) + 1)]
    if any(fens[i].split()[1] == fens[i + 1].split()[1] for i in range(len(moves))):
        print(f"game {number}: VOID: the referee refuses the opening {opening_name}", flush=True)
        with match.lock:
            match.referee_failures += 1
        return None, "void", 0
    for engine in players:
        engine.send("ucinewgame")
        for stray in engine.sync():
            match.count(side_of[engine], "double")
            print(f"game {number}: {engine.label}: answer without a go: {stray!r}", flush=True)
    clocks = [args.base_ms, args.base_ms]
    scores = [None] * len(moves)   # white's view, per ply played by an engine
    mover_scores = [None] * len(moves)  # the mover's view, as reported
    seen = {}
    result = reason = None

    while result is None:
        fen = fens[-1]
        fields = fen.split()
        side = 0 if fields[1] == "w" else 1
        key = " ".join(fields[:4])
        seen[key] = seen.get(key, 0) + 1
        if seen[key] >= 3:
            result, reason = "1/2-1/2", "repetition"
            break
        if int(fields[4]) >= 100:
            over = referee.game_over(base, moves)
            result, reason = (loss_for(side), "mate") if over == "mate" else ("1/2-1/2", "fifty moves")
            break
        if insufficient_material(fen):
            result, reason = "1/2-1/2", "material"
            break
        if len(moves) >= args.max_plies:
            result, reason = "1/2-1/2", "ply cap"
            break
        if args.adjudicate:
            last = scores[-6:]
            if len(last) == 6 and all(s is not None and s >= 1000 for s in last):
                result, reason = "1-0", "adjudicated win"
                break
            if len(last) == 6 and all(s is not None and s <= -1000 for s in last):
                result, reason = "0-1", "adjudicated win"
                break
            last = scores[-12:]
            if int(fields[5]) > 40 and len(last) == 12 and all(s is not None and abs(s) <= 10
                                                                 for s in last):
                result, reason = "1/2-1/2", "adjudicated draw"
                break

        mover = players[side]
        mover_side = side_of[mover]
        stray = [l for l in mover.drain() if l.split()[:1] == ["bestmove"]]
        if stray:
            match.count(mover_side, "double")
            print(f"game {number}: {mover.label}: answer without a go: {stray}", flush=True)
        try:
            mover.send(position_line(base, moves))
            mover.send(f"go wtime {clocks[0]} btime {clocks[1]} winc {args.inc_ms} binc {args.inc_ms}")
            start = time.monotonic()
            lines = mover.wait_for("bestmove", clocks[side] / 1000.0 + GRACE_S)
            used = int((time.monotonic() - start) * 1000)
        except EngineError as e:
            if match.stopping:
                return None, "interrupted", 0
            mover.kill()
            match.count(mover_side, e.kind)
            print(f"game {number}: {e} after {len(moves)} plies, {opening_name}, {fen}", flush=True)
            over = referee.game_over(base, moves)
            if over:
                result, reason = (loss_for(side), "mate") if over == "mate" else ("1/2-1/2", "stalemate")
            else:
                result, reason = loss_for(side), "crash" if e.kind == "crash" else "no answer"
            break
        words = lines[-1].split()
        best = words[1] if len(words) >= 2 else ""
        after = referee.fen(base, moves + [best]) if best else fen
        if after.split()[1] == fields[1]:
            over = referee.game_over(base, moves)
            if over:
                result, reason = (loss_for(side), "mate") if over == "mate" else ("1/2-1/2", "stalemate")
                break
            match.count(mover_side, "illegal")
            print(f"game {number}: {mover.label}: illegal move {best!r} in {fen} "
                  f"({opening_name})", flush=True)
            result, reason = loss_for(side), "illegal move"
            break
        with match.lock:
            mover_side.moves += 1
            mover_side.max_think_ms = max(mover_side.max_think_ms, used)
        clocks[side] -= used
        if clocks[side] < 0:
            match.count(mover_side, "time")
            print(f"game {number}: {mover.label} lost on time ({used} ms used) after {len(moves)} "
                  f"plies", flush=True)
            result, reason = loss_for(side), "time"
            break
        with match.lock:
            if mover_side.min_clock_ms is None or clocks[side] < mover_side.min_clock_ms:
                mover_side.min_clock_ms = clocks[side]
        clocks[side] += args.inc_ms
        score = last_score(lines)
        scores.append(None if score is None else score if side == 0 else -score)
        mover_scores.append(score)
        moves.append(best)
        fens.append(after)

    # Stray answers after the last move.
    for engine in players:
        if engine.killed:
            continue
        try:
            for stray in engine.sync():
                match.count(side_of[engine], "double")
                print(f"game {number}: {engine.label}: answer without a go: {stray!r}", flush=True)
        except EngineError as e:
            if match.stopping:
                return None, "interrupted", 0
            engine.kill()
            match.count(side_of[engine], e.kind)
            print(f"game {number}: {e} at the end of the game", flush=True)

    # Every move must be among the listed legal moves of its position.
    listings = referee.listed_moves(fens[:len(moves)])
    for i, (fen, move) in enumerate(zip(fens, moves)):
        if i < len(listings):
            legal = set(listings[i])
            for m in listings[i]:
                legal.update(castling_aliases(fen, m))
            if move in legal:
                continue
        if i >= len(listings) or i < opening_plies:
            print(f"game {number}: VOID: no listing for {fen}, or opening move {move} not listed",
                  flush=True)
            with match.lock:
                match.referee_failures += 1
            return None, "void", 0
        side = 0 if fen.split()[1] == "w" else 1
        offender = players[side]
        match.count(side_of[offender], "illegal")
        print(f"game {number}: {offender.label}: move {move} not listed as legal in {fen}", flush=True)
        match.write_record(number, players, loss_for(side), "illegal move", base, moves)
        return loss_for(side), "illegal move", len(moves)
    match.write_record(number, players, result, reason, base, moves)
    match.write_scores(number, players, result, reason, base, moves, fens[0].split()[1], mover_scores,
                       [material_of(f) for f in fens[:len(moves)]])
    return result, reason, len(moves)


def worker(match):
    """Plays games until none is left, with a referee of its own."""
    referee = None
    try:
        while True:
            number = match.take_game()
            if number is None:
                return
            try:
                if referee is None or referee.engine.proc.poll() is not None:
                    if referee is not None:
                        referee.close()
                    referee = Referee(match.args.referee, match.args.chess960)
                result, reason, plies = play_game(match, number, referee)
            except EngineError as e:
                if match.stopping:
                    return
                # The referee's failures, and the engines' outside their turns.
                if e.engine.label in match.sides:
                    match.count(match.sides[e.engine.label], e.kind)
                else:
                    with match.lock:
                        match.referee_failures += 1
                    if referee is not None:
                        referee.engine.kill()
                print(f"game {number}: VOID: {e}", flush=True)
                result, reason, plies = None, "void", 0
            except Exception:
                # A fault of this script: the game is voided and the match goes on.
                if match.stopping:
                    return
                with match.lock:
                    match.script_errors += 1
                print(f"game {number}: VOID: internal error\n{traceback.format_exc()}", flush=True)
                if referee is not None:
                    referee.engine.kill()
                result, reason, plies = None, "void", 0
            match.record(number, number % 2 == 0, result, reason, plies)
    finally:
        if referee is not None:
            referee.close()


# Statistics.

def elo_of(score):
    """The Elo difference whose expected score is score (strictly between 0 and 1)."""
    return -400.0 * math.log10(1.0 / score - 1.0)


def elo_stats(w, d, l):
    """(Elo, half-width of its 95% interval, LOS) of results w/d/l; None for an unknown."""
    n = w + d + l
    if n == 0:
        return None, None, None
    s = (w + 0.5 * d) / n
    variance = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    margin = 1.959964 * math.sqrt(variance / n)
    elo = elo_of(s) + 0.0 if 0 < s < 1 else None
    lo, hi = s - margin, s + margin
    err = (elo_of(hi) - elo_of(lo)) / 2 if 0 < lo and hi < 1 else None
    los = 0.5 * (1 + math.erf((w - l) / math.sqrt(2.0 * (w + l)))) if w + l else 0.5
    return elo, err, los


def elo_text(w, d, l):
    """Elo, error bar and LOS of the results as one line of text."""
    elo, err, los = elo_stats(w, d, l)
    if los is None:
        return "Elo n/a"
    elo_s = "inf" if elo is None else f"{elo:+.1f}"
    err_s = "inf" if err is None else f"{err:.1f}"
    return f"Elo {elo_s} +- {err_s} (95%)  LOS {100 * los:.1f}%"


def report(match, elapsed, interrupted):
    """Prints the summary; returns the exit status."""
    r, wr = match.results, match.white_results
    n = r["w"] + r["d"] + r["l"]
    print()
    if interrupted:
        print(f"INTERRUPTED after {match.finished} of {match.args.games} games")
    print(f"A = {match.sides['A'].describe()}")
    print(f"B = {match.sides['B'].describe()}")
    score = f"{100 * (r['w'] + 0.5 * r['d']) / n:.1f}%" if n else "n/a"
    print(f"games {n}: A +{r['w']} ={r['d']} -{r['l']}  score {score}  {elo_text(r['w'], r['d'], r['l'])}")
    print(f"white's view +{wr['1-0']} ={wr['1/2-1/2']} -{wr['0-1']}  plies {match.plies}  "
          f"void games {match.void}  referee failures {match.referee_failures}  "
          f"script errors {match.script_errors}")
    print("game ends: " + ", ".join(f"{k} {v}" for k, v in sorted(match.reasons.items())))
    header = f"{'':3}{'illegal':>8}{'missing':>8}{'double':>8}{'time':>6}{'crash':>7}{'stderr':>8}" \
             f"{'moves':>8}{'longest think':>15}{'lowest clock':>14}"
    print(header)
    for label, side in match.sides.items():
        c = side.counts
        clock = "-" if side.min_clock_ms is None else f"{side.min_clock_ms} ms"
        print(f"{label:3}{c['illegal']:>8}{c['missing']:>8}{c['double']:>8}{c['time']:>6}"
              f"{c['crash']:>7}{c['stderr']:>8}{side.moves:>8}{str(side.max_think_ms) + ' ms':>15}"
              f"{clock:>14}")
        for line in side.stderr_sample:
            print(f"   {label} standard error: {line}")
    own = resource.getrusage(resource.RUSAGE_SELF)
    kids = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = own.ru_utime + own.ru_stime + kids.ru_utime + kids.ru_stime
    print(f"elapsed {elapsed:.0f} s, process time (user+sys, script and all programs) {cpu:.0f} s")
    bad = any(v for s in match.sides.values() for v in s.counts.values())
    if interrupted:
        return 130
    return 1 if bad or match.void or match.referee_failures or match.script_errors else 0


# Start-up.

def parse_tc(text):
    """(base ms, increment ms) of "BASE+INC" in seconds."""
    base, _, inc = text.partition("+")
    try:
        return int(round(float(base) * 1000)), int(round(float(inc or 0) * 1000))
    except ValueError:
        raise argparse.ArgumentTypeError(f"not BASE+INC: {text!r}")


def parse_option(text):
    """(name, value) of "NAME=VALUE"; the name may contain blanks."""
    name, sep, value = text.partition("=")
    if not sep or not name.strip():
        raise argparse.ArgumentTypeError(f"not NAME=VALUE: {text!r}")
    return name.strip(), value.strip()


def load_openings(path, referee):
    """The usable lines of an openings file as (base, moves, name); bad lines are named."""
    openings = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parsed = parse_opening_line(line)
            if parsed is None:
                print(f"{path}:{number}: not a FEN or startpos line, skipped")
                continue
            base, moves = parsed
            start = referee.fen(base, [])
            if base != "startpos" and start.split()[:2] != base.split()[1:3]:
                print(f"{path}:{number}: the referee reads another position ({start}), skipped")
                continue
            end = referee.fen(base, moves)
            plies = lambda fen: 2 * int(fen.split()[5]) + (fen.split()[1] == "b")
            if plies(end) - plies(start) != len(moves):
                print(f"{path}:{number}: the referee refuses a move of the line, skipped")
                continue
            openings.append((base, moves, f"{os.path.basename(path)}:{number}"))
    return openings


def on_terminate(signum, frame):
    """A termination request ends the match like Ctrl-C."""
    raise KeyboardInterrupt


def merged_options(*lists):
    """The options of the lists in order, a later value for a name replacing an earlier one."""
    merged = {}
    for options in lists:
        for name, value in options:
            merged.pop(name, None)
            merged[name] = value
    return list(merged.items())


def main():
    """Reads the command line, plays the match and returns the exit status."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default=DEFAULT_ENGINE, help="program A (default: build/velmor64)")
    parser.add_argument("--engine2", help="program B (default: program A)")
    parser.add_argument("--option1", action="append", type=parse_option, default=[], metavar="NAME=VALUE",
                        help="UCI option for A (repeatable)")
    parser.add_argument("--option2", action="append", type=parse_option, default=[], metavar="NAME=VALUE",
                        help="UCI option for B (repeatable)")
    parser.add_argument("--referee", help="refereeing program (default: program A)")
    parser.add_argument("--tc", type=parse_tc, default=(2000, 50), metavar="BASE+INC",
                        help="clock per side and increment per move in seconds (default 2+0.05)")
    parser.add_argument("--time", type=int, help="clock per side in ms (overrides --tc)")
    parser.add_argument("--inc", type=int, help="increment per move in ms (overrides --tc)")
    parser.add_argument("--games", type=int, default=100, help="games to play (two per opening)")
    parser.add_argument("--concurrency", type=int, default=1, help="games played at once")
    parser.add_argument("--seed", type=int, default=1, help="seed of the openings")
    parser.add_argument("--openings", metavar="FILE", help="one FEN or \"startpos moves ...\" per line")
    parser.add_argument("--chess960", action="store_true", help="random Chess960 start positions")
    parser.add_argument("--adjudicate", action=argparse.BooleanOptionalAction, default=None,
                        help="end games on agreed scores (default: on when A and B differ)")
    parser.add_argument("--hash", type=int, default=16, help="table size per engine, MB")
    parser.add_argument("--max-plies", type=int, default=400, help="draw after this many plies")
    parser.add_argument("--progress", type=int, default=10, help="print the standing every N games")
    parser.add_argument("--record", metavar="FILE", help="write one line per game: number, colours "
                        "(white-black), result, how it ended, and the game as a position command")
    parser.add_argument("--scores", metavar="FILE", help="write one JSON line per game with the "
                        "reported score and the material of every move (for bench/wdl_fit.py)")
    args = parser.parse_args()

    args.base_ms, args.inc_ms = args.tc
    if args.time is not None:
        args.base_ms = args.time
    if args.inc is not None:
        args.inc_ms = args.inc
    args.engine2 = args.engine2 or args.engine
    args.referee = args.referee or args.engine
    for path in {args.engine, args.engine2, args.referee}:
        if not os.access(path, os.X_OK):
            parser.error(f"not an executable program: {path}")
    if args.games < 1 or args.concurrency < 1 or args.progress < 1:
        parser.error("--games, --concurrency and --progress must be at least 1")

    common = [("Hash", str(args.hash))]
    if args.chess960:
        common.append(("UCI_Chess960", "true"))
    side_a = Side("A", args.engine, merged_options(common, args.option1))
    side_b = Side("B", args.engine2, merged_options(common, args.option2))
    if args.adjudicate is None:
        args.adjudicate = (os.path.realpath(args.engine) != os.path.realpath(args.engine2)
                           or args.option1 != args.option2)
    match = Match(args, side_a, side_b)

    signal.signal(signal.SIGTERM, on_terminate)
    started = time.monotonic()
    interrupted = False
    threads = []
    try:
        if args.record:
            match.record_file = open(args.record, "w")
        if args.scores:
            match.scores_file = open(args.scores, "w")
        if args.openings:
            try:
                referee = Referee(args.referee, args.chess960)
                try:
                    match.file_openings = load_openings(args.openings, referee)
                finally:
                    referee.close()
            except (EngineError, OSError) as e:
                print(f"{args.openings}: cannot check the openings: {e}")
                return 1
            if not match.file_openings:
                print(f"{args.openings}: no usable opening")
                return 1
        print(f"A = {side_a.describe()}\nB = {side_b.describe()}\n"
              f"{args.games} games at {args.base_ms / 1000:g}+{args.inc_ms / 1000:g} s, "
              f"{args.concurrency} at once, adjudication {'on' if args.adjudicate else 'off'}, "
              f"openings: {args.openings or ('Chess960' if args.chess960 else 'random')} "
              f"(seed {args.seed})", flush=True)
        for _ in range(min(args.concurrency, args.games)):
            t = threading.Thread(target=worker, args=(match,), daemon=True)
            t.start()
            threads.append(t)
        for t in threads:
            while t.is_alive():
                t.join(0.2)
    except KeyboardInterrupt:
        interrupted = True
        with match.lock:
            match.stopping = True
        kill_all_processes()
        for t in threads:
            t.join(5)
    finally:
        kill_all_processes()
        if match.record_file:
            match.record_file.close()
        if match.scores_file:
            match.scores_file.close()
    return report(match, time.monotonic() - started, interrupted)


if __name__ == "__main__":
    sys.exit(main())
