#!/usr/bin/env bash
# Builds velmor64, velmor32 and the test suite into build/, first installing
# what a fresh Debian machine lacks (as root; otherwise it names the package).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ g++-multilib lib32stdc++-12-dev libgtest-dev)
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
    echo "build.sh: missing package(s): ${missing[*]}" >&2
    echo "build.sh: install them with: apt-get install -y ${missing[*]} (as root), or run this script as root" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

jobs=$(nproc 2> /dev/null || echo 2)
if ((jobs > 4)); then jobs=4; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
