#!/usr/bin/env bash
# The training run of the profile-guided build: a short bench and three
# perfts (standard, Kiwipete, Chess960) on each instrumented program given.
set -euo pipefail
for program in "$@"; do
  "$program" bench 8 > /dev/null
  "$program" perft 5 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" > /dev/null
  "$program" perft 4 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" > /dev/null
  "$program" perft 5 "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9" > /dev/null
done
