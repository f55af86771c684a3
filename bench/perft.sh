#!/usr/bin/env bash
# Perft speed of both programs on classic positions. Every figure is the
# process time of the whole run (user + system, the shell's own accounting
# of the finished program), so start-up, printing and whatever the mode's
# "Total (ms)" column leaves out all count.
#
#   bash bench/perft.sh                      programs from build/
#   bash bench/perft.sh quick                shallower depths, for a smoke run
#   VELMOR64=path VELMOR32=path bash bench/perft.sh
#   VELMOR64_BASE=path VELMOR32_BASE=path bash bench/perft.sh
#                                            before/after: each position is run
#                                            on the base program and on the
#                                            new one in turn, and the ratio
#                                            base time / new time is printed
#   bash bench/perft.sh threads [DEPTH]      start position (depth 7, quick: 6)
#                                            with 1, 2, 4 and 8 threads, without
#                                            and with a table: wall and process
#                                            time, the wall-clock speed-up
#                                            against 1 thread with the same
#                                            table setting and against 1 thread
#                                            without a table
#
# PERFT_RUNS=N (default 3) runs each measurement N times and keeps the median.
# PERFT_THREADS="1 2 4 8" and PERFT_TABLE_MB=256 set the threads run's sizes.
# A missing program is skipped. Counts are checked against the known perft
# numbers, so a wrong generator shows as "WRONG".
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
velmor64=${VELMOR64:-$root/build/velmor64}
velmor32=${VELMOR32:-$root/build/velmor32}
base64=${VELMOR64_BASE:-}
base32=${VELMOR32_BASE:-}
runs=${PERFT_RUNS:-3}
quick=0
threads_mode=0
for argument in "$@"; do
  case $argument in
    quick) quick=1 ;;
    threads) threads_mode=1 ;;
  esac
done

START_FEN='rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
# name|depth|leaves|quick depth|quick leaves|FEN
positions="start|6|119060324|5|4865609|$START_FEN
kiwipete|5|193690690|4|4085603|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
endgame|7|178633661|6|11030083|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
promotions|5|89941194|4|2103487|rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8
chess960|5|8146062|4|326672|bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# time_perft PROGRAM DEPTH FEN [EXTRA...]: runs one perft and prints
# "leaves cpu_seconds wall_seconds"; leaves is the All column of the last row.
time_perft() {
  local program=$1 depth=$2 fen=$3
  shift 3
  local TIMEFORMAT='%3U %3S %3R'
  { time "$program" perft "$depth" "$fen" "$@" > "$scratch/out"; } 2> "$scratch/time"
  local leaves
  leaves=$(awk -v depth="$depth" '$1 == depth && NF == 8 { leaves = $2 } END { print (leaves == "" ? 0 : leaves) }' "$scratch/out")
  awk -v leaves="$leaves" '{ printf "%s %.3f %.3f\n", leaves, $1 + $2, $3 }' "$scratch/time"
}

# median of the numbers on standard input
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# measure NAME PROGRAM DEPTH FEN [EXTRA...]: PERFT_RUNS runs into
# $scratch/NAME.cpu, $scratch/NAME.wall and $scratch/NAME.leaves.
measure_once() {
  local name=$1
  shift
  set -- $(time_perft "$@")
  echo "$1" > "$scratch/$name.leaves"
  echo "$2" >> "$scratch/$name.cpu"
  echo "$3" >> "$scratch/$name.wall"
}

usable() { [ -n "$1" ] && [ -x "$1" ]; }

speed() { awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.1fM", n / s / 1e6; else print "-" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }

# report PROGRAM BASE: one line per position, the base columns when BASE runs.
report() {
  local program=$1 base=$2 tag=$3
  if ! usable "$program"; then
    echo "$program: not found, skipped"
    return
  fi
  local with_base=0
  usable "$base" && with_base=1
  echo "$program${base:+ (base: $base)}"
  if [ $with_base -eq 1 ]; then
    printf '  %-11s %5s %12s %9s %10s %9s %10s %9s\n' position depth leaves "cpu s" leaves/s "base s" "base l/s" base/new
  else
    printf '  %-11s %5s %12s %9s %10s\n' position depth leaves "cpu s" leaves/s
  fi
  echo "$positions" | while IFS='|' read -r name depth expected quick_depth quick_expected fen; do
    if [ $quick -eq 1 ]; then
      depth=$quick_depth
      expected=$quick_expected
    fi
    rm -f "$scratch"/new.* "$scratch"/base.*
    for ((i = 0; i < runs; i++)); do
      measure_once new "$program" "$depth" "$fen"
      [ $with_base -eq 1 ] && measure_once base "$base" "$depth" "$fen"
    done
    local leaves cpu verdict=
    leaves=$(cat "$scratch/new.leaves")
    cpu=$(median < "$scratch/new.cpu")
    [ "$leaves" != "$expected" ] && verdict=" WRONG (expected $expected)"
    echo "$name $cpu" >> "$scratch/$tag.summary"
    if [ $with_base -eq 1 ]; then
      local base_cpu base_leaves
      base_cpu=$(median < "$scratch/base.cpu")
      base_leaves=$(cat "$scratch/base.leaves")
      [ "$base_leaves" != "$expected" ] && verdict="$verdict BASE WRONG"
      printf '  %-11s %5d %12s %9s %10s %9s %10s %9s%s\n' "$name" "$depth" "$leaves" "$cpu" \
        "$(speed "$leaves" "$cpu")" "$base_cpu" "$(speed "$leaves" "$base_cpu")" \
        "$(ratio "$base_cpu" "$cpu")" "$verdict"
    else
      printf '  %-11s %5d %12s %9s %10s%s\n' "$name" "$depth" "$leaves" "$cpu" \
        "$(speed "$leaves" "$cpu")" "$verdict"
    fi
  done
}

# The speed of velmor32 against velmor64, position by position.
compare_programs() {
  [ -s "$scratch/64.summary" ] && [ -s "$scratch/32.summary" ] || return
  echo "velmor32 against velmor64 (speed ratio, velmor64 time / velmor32 time)"
  awk 'NR == FNR { t64[$1] = $2; next } $1 in t64 { print $1, t64[$1], $2 }' \
    "$scratch/64.summary" "$scratch/32.summary" | while read -r name t64 t32; do
    printf '  %-11s %s\n' "$name" "$(ratio "$t64" "$t32")"
  done
}

# threads_report PROGRAM: the start position with each thread count, without
# and with a table.
threads_report() {
  local program=$1
  usable "$program" || return
  local depth=7 expected=3195901860
  if [ $quick -eq 1 ]; then
    depth=6
    expected=119060324
  fi
  for argument in "$@"; do
    case $argument in [0-9]*) depth=$argument expected= ;; esac
  done
  local table_mb=${PERFT_TABLE_MB:-256}
  echo "$program: start position perft $depth"
  printf '  %-7s %8s %14s %9s %9s %9s %9s\n' threads table leaves "wall s" "cpu s" "vs 1" "vs plain"
  local plain=
  for table in 0 "$table_mb"; do
    local one_thread=
    for threads in ${PERFT_THREADS:-1 2 4 8}; do
      rm -f "$scratch"/t.*
      for ((i = 0; i < runs; i++)); do
        measure_once t "$program" "$depth" "$START_FEN" "$threads" "$table"
      done
      local leaves wall cpu verdict=
      leaves=$(cat "$scratch/t.leaves")
      wall=$(median < "$scratch/t.wall")
      cpu=$(median < "$scratch/t.cpu")
      [ -z "$one_thread" ] && one_thread=$wall
      [ -z "$plain" ] && plain=$wall
      [ -n "$expected" ] && [ "$leaves" != "$expected" ] && verdict=" WRONG (expected $expected)"
      local label=none
      [ "$table" != 0 ] && label="$table MB"
      printf '  %-7s %8s %14s %9s %9s %9s %9s%s\n' "$threads" "$label" "$leaves" "$wall" "$cpu" \
        "$(ratio "$one_thread" "$wall")" "$(ratio "$plain" "$wall")" "$verdict"
    done
  done
}

if [ $threads_mode -eq 1 ]; then
  threads_report "$velmor64" "$@"
  threads_report "$velmor32" "$@"
  exit 0
fi

report "$velmor64" "$base64" 64
report "$velmor32" "$base32" 32
compare_programs
