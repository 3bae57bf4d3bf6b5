#!/usr/bin/env bash
# Runs the libFuzzer harnesses of fuzz/ for a bounded time each:
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [HARNESS...]
#
# -t  time per harness in seconds (default 60, or $FUZZ_SECONDS)
# -j  harnesses run at the same time (default 4; each uses one core)
# HARNESS  driver_answers, adapter_lists, caller_inputs, events, wfd_ies,
#          device_lists, wfdctl_arguments, scenario (default all)
#
# Builds the linux-fuzz preset first (into build/linux-fuzz, or
# $FUZZ_BUILD_DIR). Each harness starts from its seed corpus and the inputs
# that once found a fault (fuzz/regressions/<harness>/), and keeps what
# it finds in build/linux-fuzz/fuzz-runs/<harness>/corpus, so that a later
# run goes on from there; crashing inputs land beside it in artifacts/. At
# the end it prints, per harness, the executions, the time run and what was
# found, and exits non-zero when any harness found a fault. A crash is
# replayed with: build/linux-fuzz/bin/<harness>_fuzzer <artifact>.
#
# The library's list mutexes are machine-wide: where the system allows it,
# each harness runs with a /dev/shm of its own (fuzz/run_isolated.sh), so
# that other processes holding those mutexes cannot stall it, nor it them.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
parallel=4
while getopts "t:j:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
harnesses=("$@")
((${#harnesses[@]} > 0)) || harnesses=(driver_answers adapter_lists caller_inputs events wfd_ies device_lists wfdctl_arguments scenario)
build=${FUZZ_BUILD_DIR:-$root/build/linux-fuzz}

cd "$root"
echo "=== building the harnesses (linux-fuzz) in $build"
mkdir -p "$build"
cmake --preset linux-fuzz -B "$build" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$(nproc)" || exit 1
# Every name is checked before any harness starts, so that a wrong one does
# not leave the others running on after the script has ended.
for name in "${harnesses[@]}"; do
  [[ -x $build/bin/${name}_fuzzer ]] || { echo "no harness $name"; exit 2; }
done

run_one() {
  local name=$1 dir=$build/fuzz-runs/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  touch "$dir/started"
  local regressions=()
  [[ -d $root/fuzz/regressions/$name ]] && regressions=("$root/fuzz/regressions/$name")
  "$root/fuzz/run_isolated.sh" "$build/bin/${name}_fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$root/fuzz/corpus/$name" \
    "${regressions[@]}" >"$dir/log" 2>&1
  echo $? >"$dir/status"
}

echo "=== fuzzing ${harnesses[*]} for $seconds s each, $parallel at a time"
running=0
for name in "${harnesses[@]}"; do
  rm -f "$build/fuzz-runs/$name/status"
  run_one "$name" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

echo
echo "=== results"
failed=0
for name in "${harnesses[@]}"; do
  dir=$build/fuzz-runs/$name
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | awk '{print $2}')
  time=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$dir/log" | tail -1 | awk '{print $5}')
  corpus=$(find "$dir/corpus" -type f | wc -l)
  found=$(find "$dir/artifacts" -type f -newer "$dir/started" 2>/dev/null | wc -l)
  status=$(cat "$dir/status" 2>/dev/null || echo "?")
  line="$name: ${execs:-?} executions in ${time:-?} s, corpus $corpus inputs"
  if [[ $status != 0 ]] || ((found > 0)); then
    failed=1
    line+=", FAULT FOUND (exit $status): $(grep -m1 -E 'invariant broken|ERROR: |SUMMARY: ' "$dir/log")"
    for artifact in $(find "$dir/artifacts" -type f -newer "$dir/started"); do line+=$'\n'"    $artifact"; done
  else
    line+=", nothing found"
  fi
  echo "$line"
done
exit $failed
