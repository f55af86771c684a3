#!/usr/bin/env bash
# The browser tests: builds the WebAssembly engine (scripts/build-wasm.sh),
# installs the page's npm packages (pinned in web/package-lock.json) and runs
# web/test/browser.mjs in headless Chromium. Installs Node.js, npm and
# Chromium when they are missing (as root); when Chromium cannot be
# installed, the tests are skipped with a message saying so. The last line
# counts the browser checks that passed and failed.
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
node web/test/browser.mjs
