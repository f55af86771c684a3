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
  bash scripts/pgo_train.sh build/velmor64 build/velmor32
  cmake -S . -B build -DVELMOR_PGO=use
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_PGO=
fi
cmake --build build -j"$jobs"
