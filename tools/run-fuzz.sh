#!/usr/bin/env bash
# The bounded fuzz run: builds the preset fuzz (clang, libFuzzer, ASan and
# UBSan) and runs each of the six targets for FUZZ_SECONDS (15) seconds from
# its seed corpus in fuzz/corpus/<target>/, FUZZ_JOBS (the number of cores)
# targets at a time, each on one core. Fails when a target finds a crash,
# a leak, undefined behaviour or a broken invariant; the input that did it is
# left in build/fuzz/artifacts/ (make it a regression test).
#
#   tools/run-fuzz.sh             all six targets
#   tools/run-fuzz.sh profile     only the named ones
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-15}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(charset convert_mailbox memo_title mime_message profile user_reg)

jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

cmake --preset fuzz >/dev/null || exit 1
build_targets=()
for target in "${targets[@]}"; do build_targets+=("fuzz_$target"); done
cmake --build --preset fuzz -j "$jobs" --target "${build_targets[@]}" || exit 1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p build/fuzz/artifacts

# One target in the background; its log in build/fuzz/<target>.log.
fuzz() {
  local target=$1
  # New inputs go to a working corpus in the build tree; the committed seeds
  # stay as they are.
  local work=build/fuzz/corpus/$target
  mkdir -p "$work"
  build/fuzz/fuzz/fuzz_"$target" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$target-" >"build/fuzz/$target.log" 2>&1
}

failed=0
# Batches of $jobs targets; the results in the targets' order.
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  batch=("${targets[@]:first:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    echo "=== fuzz_$target for ${seconds}s"
    fuzz "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target=${batch[$i]}
    if wait "${pids[$i]}"; then
      grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build/fuzz/$target.log"
      echo "PASS  fuzz_$target"
    else
      tail -n 60 "build/fuzz/$target.log"
      echo "FAIL  fuzz_$target (log: build/fuzz/$target.log)"
      failed=1
    fi
  done
done
exit $failed
