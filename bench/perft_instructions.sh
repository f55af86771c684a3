#!/usr/bin/env bash
# Instructions per leaf of the plain perft walk: the instructions of
# `perft N` less those of `perft 1` (start-up, tables, printing), over the
# leaves of depth N. Counted instructions are the same from run to run,
# unlike times on a shared machine.
#
#   bash bench/perft_instructions.sh            velmor64 and velmor32 under
#                                               callgrind (its 32-bit guest has
#                                               no popcnt, so velmor32 runs its
#                                               portable code path there)
#   bash bench/perft_instructions.sh qemu       velmor32 on its PEXT path under
#                                               qemu-i386 (-cpu max), one guest
#                                               instruction per executed block,
#                                               at smaller depths (it is slow)
#   VELMOR64=path VELMOR32=path ...             other programs
#
# The walk's millisecond tick is a timer signal; an emulator running the
# program a hundred times slower would deliver a hundred times as many, so
# SIGALRM is blocked for the measured runs (the tick then stays still, which
# only changes the time columns).
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
velmor64=${VELMOR64:-$root/build/velmor64}
velmor32=${VELMOR32:-$root/build/velmor32}
mode=${1:-callgrind}

source "$root/scripts/packages.sh"
if [ "$mode" = qemu ]; then
  ensure_packages perft_instructions.sh qemu-user
else
  ensure_packages perft_instructions.sh valgrind
fi

# name|callgrind depth|qemu depth|FEN
positions="start|5|4|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
kiwipete|4|3|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
position3|6|5|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Runs a command with SIGALRM blocked (the mask is inherited across exec).
without_alarm() {
  python3 -c 'import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})
os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

# instructions PROGRAM DEPTH FEN: the instructions of one perft run.
instructions() {
  local program=$1 depth=$2 fen=$3
  if [ "$mode" = qemu ]; then
    local fifo="$scratch/trace.$$.$depth"
    mkfifo "$fifo"
    grep -c '^Trace' < "$fifo" > "$fifo.count" &
    local counter=$!
    VELMOR_FORCE_CODE=pext without_alarm qemu-i386 -cpu max -singlestep -d nochain,exec \
      -D "$fifo" "$program" perft "$depth" "$fen" > /dev/null 2>&1
    wait "$counter"
    cat "$fifo.count"
    rm -f "$fifo" "$fifo.count"
  else
    without_alarm valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$program" perft "$depth" "$fen" 2>&1 > /dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  fi
}

programs="$velmor64 $velmor32"
[ "$mode" = qemu ] && programs=$velmor32
printf '%-10s %-10s %5s %12s %14s %8s\n' program position depth leaves instructions per_leaf
for program in $programs; do
  [ -x "$program" ] || { echo "no $program, skipped"; continue; }
  while IFS='|' read -r name cg_depth qemu_depth fen; do
    depth=$cg_depth
    [ "$mode" = qemu ] && depth=$qemu_depth
    one=$(instructions "$program" 1 "$fen")
    all=$(instructions "$program" "$depth" "$fen")
    leaves=$("$program" perft "$depth" "$fen" | sed -n "s/^Nodes searched: //p")
    awk -v p="$(basename "$program")" -v n="$name" -v d="$depth" -v l="$leaves" -v a="$all" -v o="$one" \
      'BEGIN {printf "%-10s %-10s %5d %12d %14d %8.2f\n", p, n, d, l, a - o, (a - o) / l}'
  done <<< "$positions"
done
