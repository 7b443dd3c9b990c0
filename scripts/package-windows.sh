#!/usr/bin/env bash
# Builds dist/pellux-VERSION-windows-x86_64.zip from the Windows cross-build in
# build-windows/ (or $PELLUX_WINDOWS_BUILD_DIR, configured by test-windows.sh):
# pellux.exe (the window), pellux-import.exe, a short README and the licence.
# Checks that both programs are statically linked (they import Windows' own
# DLLs only), that pellux.exe is a GUI program and carries its version and
# manifest. Prints the zip's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_WINDOWS_BUILD_DIR:-$root/build-windows}
dist=${PELLUX_DIST_DIR:-$root/dist}
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip

cmake --build "$build" --target pellux pellux-import >&2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=pellux-$version-windows-x86_64
stage=$dist/$name
rm -rf "$stage" "$dist/$name.zip"
mkdir -p "$stage"

# Without their debugging sections: a tenth of the size, the same code.
"$strip" -o "$stage/pellux.exe" "$build/win32/pellux.exe"
"$strip" -o "$stage/pellux-import.exe" "$build/cli/pellux-import.exe"
# Text files as Windows' own editors show them: CRLF line ends.
sed "s/@VERSION@/$version/; s/\$/\r/" "$root/packaging/windows/README.txt" >"$stage/README.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"

# The DLLs every Windows 10 and 11 has; anything else (the MinGW runtime,
# libstdc++, winpthread) would have to be linked in statically.
system_dlls='^(kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|ole32|msvcrt|ws2_32|bcrypt)\.dll$'
for program in pellux.exe pellux-import.exe; do
  dlls=$("$objdump" -p "$stage/$program" | sed -n 's/^\s*DLL Name: //p')
  if others=$(grep -viE "$system_dlls" <<<"$dlls"); then
    echo "$program needs DLLs that are not part of Windows: $others" >&2
    exit 1
  fi
done
if ! grep -q '^Subsystem.*(Windows GUI)' <<<"$("$objdump" -p "$stage/pellux.exe")"; then
  echo "pellux.exe is not a GUI program: it would open a console window" >&2
  exit 1
fi

# The window carries its version and its manifest (common controls 6,
# per-monitor DPI awareness, no elevation) as resources.
if ! grep -qx "$version" <<<"$(strings -el "$stage/pellux.exe")"; then
  echo "pellux.exe carries no version resource $version" >&2
  exit 1
fi
resources=$(strings "$stage/pellux.exe")
for part in Microsoft.Windows.Common-Controls PerMonitorV2 asInvoker; do
  if ! grep -q "$part" <<<"$resources"; then
    echo "pellux.exe's manifest lacks $part" >&2
    exit 1
  fi
done

(cd "$dist" && cmake -E tar cf "$name.zip" --format=zip "$name")
rm -rf "$stage"
echo "$dist/$name.zip"
