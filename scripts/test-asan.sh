#!/usr/bin/env bash
# Builds every target and test with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ (or $PELLUX_ASAN_BUILD_DIR) and
# runs the whole suite headless. Any sanitizer finding fails its test.
# Clang by default (CI's other builds use GCC, so its warnings are checked
# too); PELLUX_ASAN_CXX=g++ picks GCC. Extra arguments go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_ASAN_BUILD_DIR:-$root/build-asan}
cxx=${PELLUX_ASAN_CXX:-clang++}
"$root/scripts/install-deps.sh"
source "$root/scripts/compiler-cache.sh"

# Exported before the build too: test discovery runs the test programs.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Leaks inside Qt's own libraries (caches kept until exit) are listed there by
# library; leaks in our code still fail.
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE="${PELLUX_BUILD_TYPE:-RelWithDebInfo}" \
  -DPELLUX_SANITIZE=ON \
  -DPELLUX_WARNINGS_AS_ERRORS=ON \
  "$@"
cmake --build "$build" --parallel
ctest --test-dir "$build" --output-on-failure --parallel 2
