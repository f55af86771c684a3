#!/usr/bin/env bash
# Builds velmor64 and the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (64-bit only: no velmor32 in
# this build) and runs every test there; the last line is ctest's summary.
# Any sanitizer report ends the program that made it with a failure, and the
# end-to-end tests see it on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ libgtest-dev)
missing=()
if command -v dpkg-query > /dev/null; then
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
fi
if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "sanitize.sh: missing package(s): ${missing[*]}" >&2
    echo "sanitize.sh: install them with: apt-get install -y ${missing[*]} (as root), or run this script as root" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

jobs=$(nproc 2> /dev/null || echo 2)
if ((jobs > 4)); then jobs=4; fi
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=ON -DVELMOR_PGO=
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure
