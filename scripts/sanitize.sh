#!/usr/bin/env bash
# Builds velmor64 and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (64-bit only: no velmor32 in
# this build) and runs every test there; then builds them with
# ThreadSanitizer into build-tsan/ and runs the tests that search with
# several threads, and a threaded bench. The last line is ctest's summary.
# Any sanitizer report ends the program that made it with a failure, and the
# end-to-end tests see it on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
ensure_packages sanitize.sh cmake make g++ libgtest-dev

jobs=$(build_jobs)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE_THREAD=ON -DVELMOR_PGO=
cmake --build build-tsan -j"$jobs" --target velmor64 velmor_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66}
build-tsan/velmor64 bench 6 4 | tail -n 1
ctest --test-dir build-tsan --output-on-failure -R 'Threads\.|TT\.Threads|Threaded.*velmor64|ThreadedPerft\.|TableTear\.|Hashfull.*velmor64|ManyThreads.*velmor64|ReportedLines.*velmor64'

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=ON -DVELMOR_PGO=
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure
