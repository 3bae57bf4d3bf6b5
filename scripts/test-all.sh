#!/usr/bin/env bash
# Every test: builds each configuration once (Linux release, Linux debug with
# AddressSanitizer and UndefinedBehaviorSanitizer, Linux with
# ThreadSanitizer, Windows x64 under Wine, and the libFuzzer harnesses, whose
# tests are short runs over their seed corpora), runs its tests with CTest,
# and closes with "N passed, N failed" summed over all of them. The clang
# build that checks the lock rules (linux-thread-safety) is built only: its
# build is its test, and it adds nothing to the counts. Exits non-zero
# when a build or a test fails. Names of configurations as arguments run
# only those. VELLOX_JOBS caps the build and test parallelism (default: nproc).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" || exit 1

configs=("$@")
# linux-debug is left out: linux-asan is the same debug build, instrumented,
# and linux-release runs every test of the uninstrumented build.
((${#configs[@]} > 0)) || configs=(linux-release linux-asan linux-tsan windows-x64 linux-fuzz linux-thread-safety)
jobs=${VELLOX_JOBS:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

passed=0
failed=0
report=()
wineprefix=$root/build/windows-x64/wineprefix

# The Wine prefix takes a while to make and little processor time: make it
# in the background while the Linux configurations build.
prefix_job=""
if [[ " ${configs[*]} " == *" windows-x64 "* ]]; then
  "$root/scripts/wine-run.sh" "$wineprefix" >/dev/null 2>&1 &
  prefix_job=$!
fi

mkdir -p "$root/build"
for config in "${configs[@]}"; do
  start=$SECONDS
  echo "=== $config: configure and build"
  if ! cmake --preset "$config" >"$root/build/$config.configure.log" 2>&1; then
    cat "$root/build/$config.configure.log"
    echo "=== $config: configure FAILED"
    failed=$((failed + 1))
    report+=("$config: configure failed")
    continue
  fi
  if ! cmake --build --preset "$config" -j "$jobs"; then
    echo "=== $config: build FAILED"
    failed=$((failed + 1))
    report+=("$config: build failed after $((SECONDS - start)) s")
    continue
  fi
  built=$SECONDS
  # Build only: the lock rules are checked by the compiler.
  if [[ $config == linux-thread-safety ]]; then
    report+=("$config: built, lock rules checked (build $((built - start)) s, no tests)")
    continue
  fi

  runner=()
  # ThreadSanitizer needs a fixed address space layout on kernels that
  # randomise more address bits than it expects.
  if [[ $config == linux-tsan ]] && setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
  fi
  if [[ $config == windows-x64 && -n $prefix_job ]]; then
    wait "$prefix_job"
    prefix_job=""
  fi

  echo "=== $config: test"
  log="$root/build/$config.ctest.log"
  "${runner[@]}" ctest --preset "$config" -j "$jobs" --no-tests=error 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if [[ $config == windows-x64 ]]; then
    WINEPREFIX=$wineprefix /usr/lib/wine/wineserver64 -w 2>/dev/null || true
  fi
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ ! $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + 1))
    report+=("$config: ctest gave no summary (exit $status)")
    continue
  fi
  f=${BASH_REMATCH[1]}
  total=${BASH_REMATCH[2]}
  passed=$((passed + total - f))
  failed=$((failed + f))
  # A failing ctest that counted no failed test (a crash, a timeout of ctest
  # itself) still fails the run.
  if ((status != 0 && f == 0)); then
    failed=$((failed + 1))
  fi
  report+=("$config: $((total - f)) of $total passed (build $((built - start)) s, tests $((SECONDS - built)) s)")
done
[[ -z $prefix_job ]] || wait "$prefix_job"

echo
echo "=== summary"
printf '%s\n' "${report[@]}"
echo "$passed passed, $failed failed"
((failed == 0))
