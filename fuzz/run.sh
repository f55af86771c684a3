#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each of them for
# SECONDS (default 15), starting from the seed corpus in fuzz/corpus/.
# Exits non-zero when any harness finds a crash, a leak, a sanitizer report
# or an input that runs too long; such inputs are kept in
# build-fuzz/artifacts/HARNESS/ (replay one with build-fuzz/HARNESS FILE).
# FUZZ_JOBS=N runs N harnesses at a time (default 1).
#
#   bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
jobs=${FUZZ_JOBS:-1}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "fuzz/run.sh: SECONDS must be a positive whole number" >&2
  exit 2
fi

source scripts/packages.sh
ensure_packages fuzz/run.sh cmake make clang libclang-rt-14-dev

build_jobs=$(build_jobs)
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ > /dev/null
cmake --build build-fuzz -j"$build_jobs"

# Largest input per harness: the UCI streams may hold lines longer than the
# line buffer; a FEN, a move text or a suite file needs far less.
declare -A max_len=([fuzz_uci]=20000 [fuzz_fen]=256 [fuzz_move_text]=64 [fuzz_suite]=8192)
harnesses=(fuzz_uci fuzz_fen fuzz_move_text fuzz_suite)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One harness: new inputs go to build-fuzz/corpus/HARNESS (the seeds in the
# repository stay as they are), the log to build-fuzz/HARNESS.log.
run_one() {
  local harness=$1
  local work=build-fuzz/corpus/$harness
  local artifacts=build-fuzz/artifacts/$harness
  mkdir -p "$work" "$artifacts"
  local dict=()
  if [ -f "fuzz/$harness.dict" ]; then dict=(-dict="fuzz/$harness.dict"); fi
  build-fuzz/"$harness" "$work" "fuzz/corpus/$harness" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
    -max_len="${max_len[$harness]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" > "build-fuzz/$harness.log" 2>&1
}

pids=()
names=()
failed=()
wait_oldest() {
  if ! wait "${pids[0]}"; then failed+=("${names[0]}"); fi
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
}
for harness in "${harnesses[@]}"; do
  echo "fuzz/run.sh: $harness for $seconds s"
  run_one "$harness" &
  pids+=($!)
  names+=("$harness")
  if ((${#pids[@]} >= jobs)); then wait_oldest; fi
done
while ((${#pids[@]})); do wait_oldest; done

for harness in "${harnesses[@]}"; do
  log=build-fuzz/$harness.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # A report that did not end the run still fails it.
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|fuzz check failed" "$log"; then
    [[ " ${failed[*]} " == *" $harness "* ]] || failed+=("$harness")
  fi
  echo "fuzz/run.sh: $harness: ${runs:-?} runs, ${speed:-?} per second"
done

if ((${#failed[@]})); then
  for harness in "${failed[@]}"; do
    echo "fuzz/run.sh: $harness FAILED; see build-fuzz/$harness.log and build-fuzz/artifacts/$harness/" >&2
    grep -m 5 -E "ERROR|runtime error|fuzz check failed|Test unit written" "build-fuzz/$harness.log" >&2 || true
  done
  exit 1
fi
echo "fuzz/run.sh: every harness ran $seconds s without a fault"
