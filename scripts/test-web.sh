#!/usr/bin/env bash
# The browser and package tests: builds the WebAssembly engine
# (scripts/build-wasm.sh), installs the page's npm packages (pinned in
# web/package-lock.json), runs web/test/browser.mjs in headless Chromium, then
# web/test/package.mjs (the npm tarball installed into a fresh folder, whose
# own packages are pinned in web/test/package-use/package-lock.json, and used
# from a bundled page, a plain page and Node.js). Installs Node.js, npm and
# Chromium when they are missing (as root); when Chromium cannot be
# installed, the tests are skipped with a message saying so. Each runner's
# last line counts its checks that passed and failed; the exit status is 0
# only when both passed.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
needed=()
command -v node > /dev/null || needed+=(nodejs)
command -v npm > /dev/null || needed+=(npm)
if ((${#needed[@]})); then ensure_packages test-web.sh "${needed[@]}"; fi
if ! (ensure_packages test-web.sh chromium); then
  echo "test-web.sh: SKIPPED the browser tests: the chromium package could not be installed"
  exit 0
fi

bash scripts/build-wasm.sh
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules ]; then
  (cd web && npm ci --no-audit --no-fund --ignore-scripts)
fi
status=0
node web/test/browser.mjs || status=1
node web/test/package.mjs || status=1
exit "$status"
