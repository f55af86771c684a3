#!/usr/bin/env bash
# The training run of the profile-guided build: a short bench, three perfts
# (standard, Kiwipete, Chess960) and a "go perft" on each instrumented
# program given, once on each code path the programs pick at start-up (PEXT
# lookups, multiply lookups with popcnt, and without popcnt), forced through
# VELMOR_FORCE_CODE, so that every path is compiled as hot code and not only
# the one this machine's processor would take. A path the processor cannot
# run falls back to the best it can. VELMOR_PGO_PATHS (default: all three)
# trains on the named paths only.
set -euo pipefail
paths=${VELMOR_PGO_PATHS:-"pext popcnt portable"}
for program in "$@"; do
  for path in $paths; do
    export VELMOR_FORCE_CODE=$path
    "$program" bench 8 > /dev/null
    "$program" perft 5 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" > /dev/null
    "$program" perft 4 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" > /dev/null
    "$program" perft 5 "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9" > /dev/null
    printf 'uci\nposition startpos\ngo perft 5\nquit\n' | "$program" > /dev/null
  done
done
