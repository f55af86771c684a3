#!/usr/bin/env bash
# Builds velmor64 and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (64-bit only: no velmor32 in
# this build) and runs every test there; the last line is ctest's summary.
# Any sanitizer report ends the program that made it with a failure, and the
# end-to-end tests see it on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages sanitize.sh cmake make g++ libgtest-dev

jobs=$(build_jobs)
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=ON -DVELMOR_PGO=
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure
