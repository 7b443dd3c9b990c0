#!/usr/bin/env bash
# Configures and builds Pellux into build/ (or $PELLUX_BUILD_DIR) with Ninja.
# Extra arguments go to the CMake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_BUILD_DIR:-$root/build}
source "$root/scripts/compiler-cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${PELLUX_BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build" --parallel
