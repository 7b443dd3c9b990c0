#!/usr/bin/env bash
# Proves that the engine, util/ and pellux-import need no Qt: configures them
# into build-noqt/ (or $PELLUX_NOQT_BUILD_DIR) with the window off and Qt made
# unfindable, builds pellux-import, and checks that no link command of it or of
# the libraries it pulls in names Qt. Extra arguments go to the configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_NOQT_BUILD_DIR:-$root/build-noqt}
"$root/scripts/install-deps.sh"
source "$root/scripts/compiler-cache.sh"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE="${PELLUX_BUILD_TYPE:-RelWithDebInfo}" \
  -DPELLUX_BUILD_UI=OFF \
  -DPELLUX_BUILD_TESTS=OFF \
  -DPELLUX_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON \
  "$@"
cmake --build "$build" --parallel --target pellux-import

# Our own paths are left out of the search: a checkout under a folder named
# like Qt must not look like a Qt library.
if ninja -C "$build" -t commands pellux-import | sed "s|$root||g" | grep -i 'qt[56]\|libqt'; then
  echo "pellux-import or a library under it links Qt (commands above)" >&2
  exit 1
fi
if ldd "$build/cli/pellux-import" | grep -i 'libqt'; then
  echo "pellux-import loads Qt at run time (libraries above)" >&2
  exit 1
fi
echo "pellux-import, pellux_engine and pellux_util link no Qt."
