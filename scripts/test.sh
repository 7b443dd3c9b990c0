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

stage() {
  local start=$SECONDS
  echo "=== $1"
  if ! "$root/scripts/$1"; then
    echo "=== $1 FAILED after $((SECONDS - start)) s" >&2
    exit 1
  fi
  echo "=== $1 passed in $((SECONDS - start)) s"
}

stage test-normal.sh
stage check-style.sh
stage check-qt-free.sh
stage test-asan.sh
stage fuzz.sh
stage test-windows.sh
