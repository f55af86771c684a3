#!/usr/bin/env bash
# Builds everything (scripts/build.sh), runs the browser tests of the
# WebAssembly engine and the page (scripts/test-web.sh), then every ctest
# test; the last line is ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
# The manual page's test renders it with man.
source scripts/packages.sh
ensure_packages test.sh man-db
bash scripts/test-web.sh
ctest --test-dir build --output-on-failure
