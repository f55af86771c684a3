#!/usr/bin/env bash
# Builds everything (scripts/build.sh), runs the browser tests of the
# WebAssembly engine and the page (scripts/test-web.sh), cross-builds the
# Windows and ARM programs (scripts/build.sh --cross) and installs the
# emulators that run them here (wine, 64- and 32-bit, and qemu-user), then
# runs every ctest test, those programs' own among them
# (tests/test_foreign.cpp); the last line is ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
# The manual page's test renders it with man.
source scripts/packages.sh
ensure_packages test.sh man-db
bash scripts/test-web.sh
bash scripts/build.sh --cross
source scripts/packages.sh
ensure_architecture test.sh i386
ensure_packages test.sh wine wine64 wine32:i386 qemu-user binutils
ctest --test-dir build --output-on-failure
