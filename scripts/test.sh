#!/usr/bin/env bash
# Installs what is missing, then runs every CI stage in order and stops at the
# first that fails: the normal build and tests, the house style (layout and
# clang-tidy), the Qt-free build of the engine and headless command, the
# sanitizer build and tests, each fuzz target briefly, and the Windows build
# with its tests under Wine. Each stage is a
# script of its own that can also be run by itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# stage SCRIPT [CONFIGURE ARGUMENTS...]
stage() {
  local start=$SECONDS
  echo "=== $1"
  if ! "$root/scripts/$1" "${@:2}"; then
    echo "=== $1 FAILED after $((SECONDS - start)) s" >&2
    exit 1
  fi
  echo "=== $1 passed in $((SECONDS - start)) s"
}

# The stages whose reports need no line numbers build without debug
# information, which takes a quarter of the compile time; the same flags for
# the normal and the Qt-free build let the second reuse the first's objects
# (compiler-cache.sh). The sanitizer and fuzz builds keep theirs, for the
# symbolized stacks of their reports. (-O3, CMake's Release, is not used: it
# brings GCC's false stringop-overflow warnings.) Fuzzing time is kept short
# for each target, so that the stage stays brief however many there are.
no_debug_info=-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2\ -DNDEBUG
stage test-normal.sh "$no_debug_info"
stage check-style.sh
stage check-qt-free.sh "$no_debug_info"
stage test-asan.sh
PELLUX_FUZZ_SECONDS=${PELLUX_FUZZ_SECONDS:-15} stage fuzz.sh
stage test-windows.sh "$no_debug_info"
