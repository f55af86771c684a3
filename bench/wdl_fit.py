#!/usr/bin/env python3
"""Fits the engine's win/draw/loss model to its own games and plots it.

Reads the JSON lines that bench/selfplay.py writes with --scores (one game
per line: its result, and for every move the score the mover reported and
the material on the board). Every move with a centipawn score becomes one
observation: the score, the material, and whether the mover went on to win,
draw or lose the game.

The model is the one the engine prints with UCI_ShowWDL:

    win(s, m)  = 1 / (1 + exp((a(m) - s) / b(m)))
    loss(s, m) = win(-s, m)
    draw(s, m) = 1 - win - loss

with the material m (pawns 1, knights and bishops 3, rooks 5, queens 9,
both colours, clamped to 17..78) and a and b cubic polynomials in m / 58.
The fit first finds, for every material value with enough observations,
the a and b of greatest likelihood (a grid search, refined twice), then
fits the two cubics to those values weighted by the observations behind
them, and reports the log-likelihood of the final model. It prints the
constants as the engine's source writes them (search/wdl.cpp) and draws
the model against the observed frequencies into a PNG.

    python3 bench/wdl_fit.py wdl.jsonl [more.jsonl ...] --plot bench/wdl.png

Needs numpy and matplotlib (Debian: python3-numpy, python3-matplotlib).
"""

import argparse
import json
import math
import sys

try:
    import numpy as np
except ImportError:
    sys.exit("wdl_fit.py needs numpy: apt-get install -y python3-numpy")

MATERIAL_MIN, MATERIAL_MAX, MATERIAL_SCALE = 17, 78, 58.0
SCORE_LIMIT = 3000        # larger scores (and mates) decide nothing the fit needs
MIN_OBSERVATIONS = 200    # a material value with fewer is left out of the first step


def observations(paths):
    """Arrays of score, material and outcome (1 win, 0 draw, -1 loss, for the mover), and
    the number of games read."""
    scores, materials, outcomes = [], [], []
    games = 0
    for path in paths:
        with open(path) as f:
            for line in f:
                line = line.strip()
                if not line:
                    continue
                game = json.loads(line)
                white_result = {"1-0": 1, "0-1": -1, "1/2-1/2": 0}.get(game["result"])
                if white_result is None:
                    continue
                games += 1
                white_first = game.get("first_mover", "w") == "w"
                for ply, (score, material) in enumerate(zip(game["scores"], game["material"])):
                    if score is None or abs(score) > SCORE_LIMIT:
                        continue
                    white_moves = (ply % 2 == 0) == white_first
                    scores.append(score)
                    materials.append(min(max(material, MATERIAL_MIN), MATERIAL_MAX))
                    outcomes.append(white_result if white_moves else -white_result)
    return np.array(scores, float), np.array(materials, int), np.array(outcomes, int), games


def chances(s, a, b):
    """Win, draw and loss chances of the model at scores s for centre a and width b."""
    win = 1.0 / (1.0 + np.exp(np.clip((a - s) / b, -500, 500)))
    loss = 1.0 / (1.0 + np.exp(np.clip((a + s) / b, -500, 500)))
    return win, np.maximum(1.0 - win - loss, 1e-12), loss


def log_likelihood(s, outcome, a, b):
    """Log-likelihood of the outcomes; a and b may be arrays (a grid) broadcast against s."""
    win, draw, loss = chances(s, a, b)
    p = np.where(outcome == 1, win, np.where(outcome == -1, loss, draw))
    return np.log(np.maximum(p, 1e-12)).sum(axis=-1)


def fit_one(s, outcome):
    """The (a, b) of greatest likelihood for one group of observations."""
    a_lo, a_hi, b_lo, b_hi = 0.0, 800.0, 10.0, 800.0
    best = None
    for _ in range(3):
        a_grid = np.linspace(a_lo, a_hi, 41)
        b_grid = np.linspace(b_lo, b_hi, 41)
        A, B = np.meshgrid(a_grid, b_grid, indexing="ij")
        ll = log_likelihood(s[None, None, :], outcome[None, None, :], A[..., None], B[..., None])
        i, j = np.unravel_index(np.argmax(ll), ll.shape)
        best = (a_grid[i], b_grid[j])
        da, db = (a_hi - a_lo) / 20, (b_hi - b_lo) / 20
        a_lo, a_hi = max(0.0, best[0] - da), best[0] + da
        b_lo, b_hi = max(1.0, best[1] - db), best[1] + db
    return best


def polynomial(coefficients, m):
    """A cubic, highest power first, at material m (scaled as in the engine)."""
    x = np.asarray(m, float) / MATERIAL_SCALE
    return ((coefficients[0] * x + coefficients[1]) * x + coefficients[2]) * x + coefficients[3]


def fit(s, m, outcome):
    """Per-material (a, b) with their counts, and the two fitted cubics."""
    points = []
    for material in range(MATERIAL_MIN, MATERIAL_MAX + 1):
        chosen = m == material
        n = int(chosen.sum())
        if n < MIN_OBSERVATIONS:
            continue
        a, b = fit_one(s[chosen], outcome[chosen])
        points.append((material, a, b, n))
    if len(points) < 4:
        sys.exit("too few observations for a fit: play more games")
    pm = np.array([p[0] for p in points], float) / MATERIAL_SCALE
    weights = np.sqrt(np.array([p[3] for p in points], float))
    a_poly = np.polyfit(pm, [p[1] for p in points], 3, w=weights)
    b_poly = np.polyfit(pm, [p[2] for p in points], 3, w=weights)
    return points, a_poly, b_poly


def check_model(a_poly, b_poly):
    """The model must give a centre >= 0 and a width > 0 at every material the engine uses,
    or the chances would not sum to at most 1 or not rise with the score."""
    grid = np.arange(MATERIAL_MIN, MATERIAL_MAX + 1)
    a, b = polynomial(a_poly, grid), polynomial(b_poly, grid)
    if (a < 0).any() or (b <= 0).any():
        sys.exit(f"the fitted model is unusable: a from {a.min():.1f}, b from {b.min():.1f}")


def plot(path, s, m, outcome, points, a_poly, b_poly, games):
    """Observed win/draw/loss frequencies by score for three stages of the game, with the
    model at the stage's mean material, and the per-material a and b with the cubics."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    stages = [("opening (material 66-78)", 66, 78), ("middlegame (40-65)", 40, 65),
              ("endgame (17-39)", 17, 39)]
    fig, axes = plt.subplots(1, 4, figsize=(20, 5))
    edges = np.arange(-600, 625, 25)
    centres = (edges[:-1] + edges[1:]) / 2
    for ax, (title, lo, hi) in zip(axes, stages):
        chosen = (m >= lo) & (m <= hi)
        cs, co = s[chosen], outcome[chosen]
        which = np.digitize(cs, edges) - 1
        for kind, colour, label in ((1, "tab:green", "win"), (0, "tab:gray", "draw"),
                                    (-1, "tab:red", "loss")):
            freq, xs = [], []
            for k in range(len(centres)):
                in_bin = which == k
                if in_bin.sum() >= 30:
                    xs.append(centres[k])
                    freq.append((co[in_bin] == kind).mean())
            ax.plot(xs, freq, "o", color=colour, markersize=3, label=f"observed {label}")
        mean_m = float(m[chosen].mean()) if chosen.any() else (lo + hi) / 2
        xs = np.linspace(-600, 600, 241)
        win, draw, loss = chances(xs, polynomial(a_poly, mean_m), polynomial(b_poly, mean_m))
        ax.plot(xs, win, color="tab:green", label="model win")
        ax.plot(xs, draw, color="tab:gray", label="model draw")
        ax.plot(xs, loss, color="tab:red", label="model loss")
        ax.set_title(f"{title}, {chosen.sum()} moves")
        ax.set_xlabel("score of the side to move (cp)")
        ax.set_ylim(0, 1)
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("chance")
    axes[0].legend(fontsize=7, loc="center left")
    ax = axes[3]
    pm = np.array([p[0] for p in points])
    grid = np.arange(MATERIAL_MIN, MATERIAL_MAX + 1)
    ax.plot(pm, [p[1] for p in points], "o", color="tab:blue", markersize=3, label="a per material")
    ax.plot(grid, polynomial(a_poly, grid), color="tab:blue", label="a (cubic)")
    ax.plot(pm, [p[2] for p in points], "o", color="tab:orange", markersize=3, label="b per material")
    ax.plot(grid, polynomial(b_poly, grid), color="tab:orange", label="b (cubic)")
    ax.set_title("centre a and width b of the curve")
    ax.set_xlabel("material (P 1, N B 3, R 5, Q 9)")
    ax.set_ylabel("centipawns")
    ax.grid(alpha=0.3)
    ax.legend(fontsize=7)
    fig.suptitle(f"Velmor win/draw/loss model, fitted on {games} games of self-play")
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("files", nargs="+", help="JSON lines of bench/selfplay.py --scores")
    parser.add_argument("--plot", metavar="PNG", help="draw the model against the observations")
    args = parser.parse_args()

    s, m, outcome, games = observations(args.files)
    print(f"{games} games, {len(s)} scored moves "
          f"(wins {np.mean(outcome == 1):.3f}, draws {np.mean(outcome == 0):.3f} of them)")
    points, a_poly, b_poly = fit(s, m, outcome)
    check_model(a_poly, b_poly)
    ll = log_likelihood(s, outcome, polynomial(a_poly, m), polynomial(b_poly, m))
    # Without the score: every move gets the overall frequencies.
    freq = {k: np.mean(outcome == k) for k in (1, 0, -1)}
    blind = sum(np.sum(outcome == k) * math.log(freq[k]) for k in freq if freq[k] > 0)
    print(f"{len(points)} material values fitted; log-likelihood per move {ll / len(s):.4f} "
          f"(the frequencies alone, without the score: {blind / len(s):.4f})")
    for material in (78, 58, 40, 24):
        a, b = polynomial(a_poly, material), polynomial(b_poly, material)
        w, d, l = (1000 * x for x in chances(np.array(100.0), a, b))
        print(f"material {material}: a {a:.1f} b {b:.1f}; +100 cp gives wdl {w:.0f} {d:.0f} {l:.0f}")
    fmt = lambda p: ", ".join(f"{c:.6f}" for c in p)
    print(f"constexpr double WDL_A[4] = {{{fmt(a_poly)}}};")
    print(f"constexpr double WDL_B[4] = {{{fmt(b_poly)}}};")
    if args.plot:
        plot(args.plot, s, m, outcome, points, a_poly, b_poly, games)
        print(f"plot written to {args.plot}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
