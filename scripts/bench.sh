#!/usr/bin/env bash
# The benchmarks: configures the Release build of the linux-bench preset,
# builds the benchmark programs, runs them (JSON into <build>/bench-results)
# and prints every figure against its goal, with PASS or MISS
# (bench/figures.py): the repetitions of all benchmarks are interleaved in
# random order, each figure is worked out per repetition from the subject
# and its floors of that repetition, and the median is compared with the
# goal, the spread printed beside it. Benchmarks are not tests: CTest does
# not run them.
#
#   scripts/bench.sh [--build-dir DIR] [--repetitions N] [--min-time SECONDS]
#                    [--fail-on-miss] [--shared-shm]
#
# The list fetches take a machine-wide mutex (a lock file in /dev/shm) that
# every process using Vellox shares, tests running meanwhile included. Run
# as root, the timing program gets a /dev/shm of its own (a private mount
# namespace), so that its figures hold no waiting for other processes;
# --shared-shm keeps the machine's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build_dir=""
repetitions=9
min_time=0.2
fail_on_miss=""
isolate=1
# An option that takes a value and was given none.
needs_value() {
  (($2 >= 2)) || { echo "bench.sh: $1 needs a value" >&2; exit 2; }
}
while (($# > 0)); do
  case $1 in
    --build-dir) needs_value "$1" $#; build_dir=$2; shift 2 ;;
    --repetitions) needs_value "$1" $#; repetitions=$2; shift 2 ;;
    --min-time) needs_value "$1" $#; min_time=$2; shift 2 ;;
    --fail-on-miss) fail_on_miss=--fail-on-miss; shift ;;
    --shared-shm) isolate=0; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "bench.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

cd "$root"
"$root/scripts/install-deps.sh" || exit 1
configure=(cmake --preset linux-bench)
[[ -n $build_dir ]] && configure+=(-B "$build_dir")
"${configure[@]}" >/dev/null
[[ -n $build_dir ]] || build_dir=$root/build/linux-bench
# At most 4 jobs: the machine is shared.
cmake --build "$build_dir" --target vellox_benchmarks -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))"

bin=$build_dir/bin
out=$build_dir/bench-results
mkdir -p "$out"

run_isolated() {
  if ((isolate)) && [[ $(id -u) == 0 ]] && command -v unshare >/dev/null; then
    unshare --mount --propagation private sh -c 'mount -t tmpfs -o size=16m tmpfs /dev/shm && exec "$@"' sh "$@"
  else
    ((isolate)) && echo "bench.sh: not root; the list fetches share /dev/shm with the machine" >&2
    "$@"
  fi
}

echo "=== vellox_bench: $repetitions repetitions, at least $min_time s each"
run_isolated "$bin/vellox_bench" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true \
  --benchmark_min_time="$min_time" \
  --benchmark_out="$out/vellox_bench.json" --benchmark_out_format=json \
  >"$out/vellox_bench.log" 2>&1 || { cat "$out/vellox_bench.log"; exit 1; }

echo "=== vellox_bench_allocations"
run_isolated "$bin/vellox_bench_allocations" >"$out/allocations.json"
echo "=== vellox_resident"
"$bin/vellox_resident" >"$out/resident.json"

echo "=== figures (machine: $(nproc) processors)"
python3 "$root/bench/figures.py" --bench "$out/vellox_bench.json" --allocations "$out/allocations.json" \
  --resident "$out/resident.json" $fail_on_miss
