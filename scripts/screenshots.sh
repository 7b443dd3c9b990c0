#!/usr/bin/env bash
# Makes the README's pictures of the two windows, docs/window-linux.png (the
# Qt window on X) and docs/window-windows.png (the Win32 window under Wine),
# each on a virtual X display of its own. Needs the normal build in build/
# and the Windows build in build-windows/ (scripts/test-normal.sh and
# scripts/test-windows.sh make them). Run it by hand after the windows change.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_BUILD_DIR:-$root/build}
windows_build=${PELLUX_WINDOWS_BUILD_DIR:-$root/build-windows}
# xwd takes the picture, netpbm turns it into a PNG.
"$root/scripts/install-deps.sh" x11-apps netpbm

# Runs `$@` on a fresh virtual display and saves a picture of its window
# called Pellux as $out.
shoot() {
  local out=$1
  shift
  xvfb-run -a -s '-screen 0 800x600x24' bash -c '
    out=$1
    shift
    "$@" &
    program=$!
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Pellux$" | head -n 1)
    sleep 1  # drawn
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out"
    kill "$program"
    wait "$program" || true
  ' shoot "$out" "$@"
}

QT_QPA_PLATFORM=xcb shoot "$root/docs/window-linux.png" "$build/ui/pellux"

export WINEPREFIX=${PELLUX_WINEPREFIX:-$windows_build/wineprefix} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
shoot "$root/docs/window-windows.png" wine "$windows_build/win32/pellux.exe"
wineserver -k 2>/dev/null || true
echo "docs/window-linux.png and docs/window-windows.png made."
