#!/bin/sh
# Perft speed on classic positions for both programs. The figure is leaves
# per second over the mode's own total time (generation plus make/unmake,
# the "Total (ms)" column), so process start-up and printing do not count.
#
#   bench/perft.sh                      programs from build/
#   VELMOR64=path VELMOR32=path bench/perft.sh
#   bench/perft.sh quick                shallower depths, for a smoke run
#
# A missing program is skipped. Counts are checked against the known perft
# numbers, so a wrong generator shows as "WRONG".

root=$(cd "$(dirname "$0")/.." && pwd)
velmor64=${VELMOR64:-$root/build/velmor64}
velmor32=${VELMOR32:-$root/build/velmor32}
quick=0
[ "$1" = quick ] && quick=1

# name|depth|leaves|quick depth|quick leaves|FEN
positions='start|6|119060324|5|4865609|rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1
kiwipete|5|193690690|4|4085603|r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1
endgame|7|178633661|6|11030083|8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1
promotions|5|89941194|4|2103487|rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8'

# Prints "leaves total_ms" of one perft run: the All column of the last
# row and the Total column of the speed line.
run_perft() {
  "$1" perft "$2" "$3" | awk -v depth="$2" '
    $1 == depth && NF == 8 { leaves = $2 }
    $1 == depth && NF == 6 { total = $4 }
    END { print leaves, total }'
}

report() {
  program=$1
  if [ ! -x "$program" ]; then
    echo "$program: not found, skipped"
    return
  fi
  echo "$program"
  printf '  %-11s %5s %12s %10s %14s\n' position depth leaves "total ms" "leaves/s"
  echo "$positions" | while IFS='|' read -r name depth expected quick_depth quick_expected fen; do
    if [ $quick -eq 1 ]; then
      depth=$quick_depth
      expected=$quick_expected
    fi
    set -- $(run_perft "$program" "$depth" "$fen")
    leaves=$1
    ms=$2
    speed=$(awk -v n="$leaves" -v ms="$ms" 'BEGIN { if (ms > 0) printf "%.0f", n * 1000 / ms; else print "-" }')
    verdict=
    [ "$leaves" != "$expected" ] && verdict=" WRONG (expected $expected)"
    printf '  %-11s %5d %12s %10s %14s%s\n' "$name" "$depth" "$leaves" "$ms" "$speed" "$verdict"
  done
}

report "$velmor64"
report "$velmor32"
