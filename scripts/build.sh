#!/usr/bin/env bash
# Builds this machine's programs and the test suite into build/, first
# installing what a fresh Debian machine lacks (as root; otherwise it names
# the package): on an x86 machine velmor64 (x86-64) and velmor32 (i386),
# on any other (an ARM machine) velmor64 for its own processor, without the
# x86 multilib packages.
#
#     bash scripts/build.sh
#     bash scripts/build.sh --cross [TARGET...]
#
# --cross builds the programs for other systems instead, each into
# build-TARGET/ (default: all of them), with Debian's cross compilers:
#   windows-x86-64  build-windows-x86-64/velmor64.exe  (mingw-w64, posix threads),
#                   and velmor_driver.exe, the test suite's Windows-side driver
#   windows-x86     build-windows-x86/velmor32.exe     (mingw-w64, posix threads)
#   linux-aarch64   build-linux-aarch64/velmor64       (clang and lld; also Android's)
#   linux-armhf     build-linux-armhf/velmor32         (clang and lld)
# Every one is static. The cross builds are not profile-guided.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
jobs=$(build_jobs)

CROSS_TARGETS=(windows-x86-64 windows-x86 linux-aarch64 linux-armhf)

# cross_build TARGET: configures and builds one cross target's program.
cross_build() {
  local target=$1 program extra=()
  case "$target" in
    windows-x86-64)
      ensure_packages build.sh cmake make g++-mingw-w64-x86-64-posix
      program=velmor64
      extra=(velmor_driver) ;;
    windows-x86)
      ensure_packages build.sh cmake make g++-mingw-w64-i686-posix
      program=velmor32 ;;
    linux-aarch64)
      ensure_packages build.sh cmake make clang lld libstdc++-12-dev-arm64-cross
      program=velmor64 ;;
    linux-armhf)
      ensure_packages build.sh cmake make clang lld libstdc++-12-dev-armhf-cross
      program=velmor32 ;;
    *)
      echo "build.sh: no cross target $target (targets: ${CROSS_TARGETS[*]})" >&2
      exit 2 ;;
  esac
  local build_64=OFF build_32=OFF
  if [ "$program" = velmor64 ]; then build_64=ON; else build_32=ON; fi
  cmake -S . -B "build-$target" -DCMAKE_TOOLCHAIN_FILE="cmake/$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVELMOR_PGO= -DVELMOR_TESTS=OFF \
    -DVELMOR_BUILD_64=$build_64 -DVELMOR_BUILD_32=$build_32 > /dev/null
  cmake --build "build-$target" -j"$jobs" --target "$program" "${extra[@]}"
}

if [ "${1:-}" = --cross ]; then
  shift
  targets=("$@")
  ((${#targets[@]})) || targets=("${CROSS_TARGETS[@]}")
  for target in "${targets[@]}"; do cross_build "$target"; done
  exit 0
fi

case "$(uname -m)" in
  x86_64 | amd64 | i?86)
    ensure_packages build.sh cmake make g++ g++-multilib lib32stdc++-12-dev libgtest-dev
    programs=(velmor64 velmor32) ;;
  *)
    ensure_packages build.sh cmake make g++ libgtest-dev
    programs=(velmor64) ;;
esac

# Profile-guided build: instrumented programs first, a short training run of
# the bench and perft on each, then the real build from those profiles.
# VELMOR_PGO=0 in the environment skips it; VELMOR_TESTS=OFF leaves the test
# suite out (the programs alone, as scripts/release.sh builds them).
tests=${VELMOR_TESTS:-ON}
if [ "${VELMOR_PGO:-1}" != 0 ]; then
  profiles="$PWD/build/pgo-profile"
  rm -rf "$profiles"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS="$tests" -DVELMOR_PGO=generate \
    -DVELMOR_PGO_DIR="$profiles"
  cmake --build build -j"$jobs" --target "${programs[@]}"
  bash scripts/pgo_train.sh "${programs[@]/#/build/}"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_PGO=use
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMOR_TESTS="$tests" -DVELMOR_PGO=
fi
cmake --build build -j"$jobs"
