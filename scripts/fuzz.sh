#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang into build-fuzz/ (or
# $PELLUX_FUZZ_BUILD_DIR) and runs each one for a bounded time, starting from
# its seed corpus in fuzz/corpus/<target>/. A crash, leak, sanitizer finding or
# timeout fails the run and leaves the input in build-fuzz/artifacts/<target>/.
#
#   scripts/fuzz.sh                 every target, $PELLUX_FUZZ_SECONDS (30) s each
#   scripts/fuzz.sh fuzz_plan -max_total_time=600
#                                   one target (fuzz_field_readers, fuzz_plan,
#                                   fuzz_undo_record or fuzz_convert); further
#                                   arguments go to libFuzzer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${PELLUX_FUZZ_SECONDS:-30}
"$root/scripts/install-deps.sh"
source "$root/scripts/compiler-cache.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER="${PELLUX_FUZZ_CXX:-clang++}" \
  -DCMAKE_BUILD_TYPE="${PELLUX_BUILD_TYPE:-RelWithDebInfo}" \
  -DPELLUX_BUILD_FUZZERS=ON \
  -DPELLUX_BUILD_UI=OFF \
  -DPELLUX_BUILD_TESTS=OFF \
  -DPELLUX_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel --target pellux_fuzzers

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if (($#)); then
  targets=("$1"); shift
else
  targets=()
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

for target in "${targets[@]}"; do
  seeds=$root/fuzz/corpus/$target
  # New inputs go to a working corpus in the build folder, never into the
  # repository; the seeds are only read.
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  log=$build/logs/$target.log
  mkdir -p "$work" "$artifacts" "$build/logs"
  echo "== $target: ${seconds} s from $seeds (log: $log)"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts" "$@" "$work" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$target failed; its input is in $artifacts." >&2
    echo "Fix the fault, then add the input to fuzz/corpus/$target/ as a regression case." >&2
    exit 1
  fi
  grep '^stat::\(number_of_executed_units\|new_units_added\|peak_rss_mb\)' "$log"
done
