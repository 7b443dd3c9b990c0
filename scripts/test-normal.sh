#!/usr/bin/env bash
# The normal build (GCC, warnings as errors) into build/ (or $PELLUX_BUILD_DIR)
# and every test, headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
# Tests on: run.sh may have left build/ configured without them.
"$root/scripts/build.sh" -DPELLUX_WARNINGS_AS_ERRORS=ON -DPELLUX_BUILD_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel 2
# The Debian package of this build, unpacked and tried.
"$root/scripts/check-deb.sh"
