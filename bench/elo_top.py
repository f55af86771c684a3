#!/usr/bin/env python3
"""Fits one rating from matches against opponents of known ratings.

Each argument is a report of bench/selfplay.py (its standard output) whose
program B was given a rating with --option2 UCI_Elo=R, or a result written
as R:W:D:L (games won, drawn and lost by A against an opponent rated R). It
prints, per opponent, A's score with the rating it implies and its 95%
interval, then the rating that fits all the games at once (maximum
likelihood of the logistic Elo model, each game scored 1, 1/2 or 0) with
its 95% interval from the likelihood's curvature and the games' own
variance.

    python3 bench/elo_top.py match_1900.txt match_2000.txt 2100:40:10:50
"""

import math
import re
import sys


def expected(diff):
    """A's expected score at a rating difference of `diff`."""
    return 1.0 / (1.0 + 10.0 ** (-diff / 400.0))


def elo_of(score):
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400.0 * math.log10(1.0 / score - 1.0)


def read_result(argument):
    """(rating, wins, draws, losses) of one argument."""
    match = re.fullmatch(r"(\d+):(\d+):(\d+):(\d+)", argument)
    if match:
        return tuple(int(g) for g in match.groups())
    rating = result = None
    with open(argument, encoding="utf-8") as report:
        for line in report:
            found = re.search(r"^B = .*UCI_Elo=(\d+)", line)
            if found:
                rating = int(found.group(1))
            found = re.search(r"^games \d+: A \+(\d+) =(\d+) -(\d+)", line)
            if found:
                result = tuple(int(g) for g in found.groups())
    if rating is None or result is None:
        sys.exit(f"{argument}: no UCI_Elo of B or no final result")
    return (rating,) + result


def interval(rating, wins, draws, losses):
    """The rating A's score implies, with its 95% interval."""
    games = wins + draws + losses
    score = (wins + draws / 2) / games
    variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / games
    margin = 1.96 * math.sqrt(variance / games)
    return (rating + elo_of(score), rating + elo_of(score - margin), rating + elo_of(score + margin))


def fit(results):
    """The maximum-likelihood rating of A and its 95% interval."""
    rating = sum(r for r, *_ in results) / len(results)
    for _ in range(100):
        gradient = information = 0.0
        for opponent, wins, draws, losses in results:
            games = wins + draws + losses
            p = expected(rating - opponent)
            slope = p * (1 - p) * math.log(10) / 400
            points = wins + draws / 2
            gradient += (points - games * p) * math.log(10) / 400
            information += games * slope * math.log(10) / 400
        step = gradient / information
        rating += step
        if abs(step) < 1e-6:
            break
    # The spread of the scores, draws included, against the binomial one.
    spread = 0.0
    for opponent, wins, draws, losses in results:
        p = expected(rating - opponent)
        spread += wins * (1 - p) ** 2 + draws * (0.5 - p) ** 2 + losses * p ** 2
    binomial = sum((w + d + l) * expected(rating - o) * (1 - expected(rating - o))
                   for o, w, d, l in results)
    margin = 1.96 * math.sqrt(spread / binomial / information)
    return rating, rating - margin, rating + margin


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    results = [read_result(argument) for argument in sys.argv[1:]]
    print("| opponent | games | +win =draw -loss | score | rating implied (95%) |")
    print("|---|---|---|---|---|")
    for opponent, wins, draws, losses in results:
        games = wins + draws + losses
        score = (wins + draws / 2) / games
        middle, low, high = interval(opponent, wins, draws, losses)
        print(f"| {opponent} | {games} | +{wins} ={draws} -{losses} | {100 * score:.1f}% "
              f"| {middle:.0f} ({low:.0f} to {high:.0f}) |")
    rating, low, high = fit(results)
    games = sum(w + d + l for _, w, d, l in results)
    print(f"fit over {games} games: {rating:.0f} (95%: {low:.0f} to {high:.0f})")


if __name__ == "__main__":
    main()
