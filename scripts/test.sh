#!/usr/bin/env bash
# Builds everything (scripts/build.sh) and runs every test; the last line is
# ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
ctest --test-dir build --output-on-failure
