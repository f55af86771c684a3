#!/usr/bin/env bash
# Runs the node-uci session on each program given (default: build/velmor64
# and build/velmor32) and a short Chess960 match between the first two (or
# the one program against itself). Installs Node.js and npm first when they
# are missing (as root; otherwise it names the packages), then the pinned
# client packages with "npm ci". Exit status 0 only when every run was clean.
#
#     bash bench/clients/run.sh [PROGRAM...]
#
# MATCH_GAMES and MATCH_TC change the match (default 10 games at 1+0.05).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source "$root/scripts/packages.sh"

needed=()
command -v node > /dev/null || needed+=(nodejs)
command -v npm > /dev/null || needed+=(npm)
if ((${#needed[@]})); then ensure_packages run.sh "${needed[@]}"; fi

if [ ! -d "$here/node_modules" ] || [ "$here/package-lock.json" -nt "$here/node_modules" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --ignore-scripts)
fi

programs=("$@")
if ((${#programs[@]} == 0)); then
  programs=("$root/build/velmor64")
  if [ -x "$root/build/velmor32" ]; then programs+=("$root/build/velmor32"); fi
fi
# Paths as given are taken from where the script was started.
for i in "${!programs[@]}"; do
  case "${programs[$i]}" in
    /*) ;;
    *) programs[$i]="$PWD/${programs[$i]}" ;;
  esac
  if [ ! -x "${programs[$i]}" ]; then
    echo "run.sh: no program at ${programs[$i]}" >&2
    exit 2
  fi
done

status=0
for program in "${programs[@]}"; do
  node "$here/session.mjs" "$program" || status=1
done
node "$here/match960.mjs" "${programs[@]:0:2}" --games "${MATCH_GAMES:-10}" --tc "${MATCH_TC:-1+0.05}" || status=1
if ((status)); then echo "run.sh: FAILED"; else echo "run.sh: all clean"; fi
exit "$status"
