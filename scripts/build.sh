#!/usr/bin/env bash
# Builds velmor64, velmor32 and the test suite into build/, first installing
# what a fresh Debian machine lacks (as root; otherwise it names the package).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages build.sh cmake make g++ g++-multilib lib32stdc++-12-dev libgtest-dev

jobs=$(build_jobs)
# Profile-guided build: instrumented programs first, a short training run of
# the bench and perft on both, then the real build from those profiles.
# VELMOR_PGO=0 in the environment skips it.
if [ "${VELMOR_PGO:-1}" != 0 ]; then
  profiles="$PWD/build/pgo-profile"
  rm -rf "$profiles"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_PGO=generate -DVELMOR_PGO_DIR="$profiles"
  cmake --build build -j"$jobs" --target velmor64 velmor32
  for program in build/velmor64 build/velmor32; do
    "$program" bench 8 > /dev/null
    "$program" perft 5 "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1" > /dev/null
    "$program" perft 4 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" > /dev/null
    "$program" perft 5 "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9" > /dev/null
  done
  cmake -S . -B build -DVELMOR_PGO=use
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_PGO=
fi
cmake --build build -j"$jobs"
