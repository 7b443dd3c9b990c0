#!/usr/bin/env bash
# Cross-builds the engine, util/, pellux-import, the Win32 window and their
# tests for 64-bit Windows with mingw-w64 into build-windows/ (or
# $PELLUX_WINDOWS_BUILD_DIR) and runs the tests under Wine, the window's on a
# virtual X display. Then builds the zip a Windows user downloads
# (package-windows.sh) and tries both programs from it (test-windows-zip.sh).
# The Qt window is not built here (no Qt for MinGW on Debian). Extra arguments
# go to the CMake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_WINDOWS_BUILD_DIR:-$root/build-windows}
deps=$build/_deps
toolchain=$root/cmake/toolchain-mingw64.cmake
"$root/scripts/install-deps.sh"
source "$root/scripts/compiler-cache.sh"

# Debian has no MinGW GoogleTest; its sources in /usr/src/googletest build
# with the same toolchain. Built once per build folder.
gtest=$deps/googletest
if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest"
  cmake --build "$deps/googletest-build" --parallel
  cmake --install "$deps/googletest-build"
fi

# Debian's CLI11 package config puts /usr/include on the include path, where
# the host's C library headers would shadow MinGW's. A copy of the headers and
# of the config next to them gives the same target with only CLI/ in it.
cli11=$deps/cli11
if [[ ! -f $cli11/share/cmake/CLI11/CLI11Config.cmake ]]; then
  mkdir -p "$cli11/include" "$cli11/share/cmake"
  cp -r /usr/include/CLI "$cli11/include/"
  cp -r /usr/share/cmake/CLI11 "$cli11/share/cmake/"
fi

# nlohmann-json's package config, like CLI11's, would put /usr/include on the
# include path: the same copy of headers and config keeps it out.
json=$deps/nlohmann_json
if [[ ! -f $json/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ]]; then
  mkdir -p "$json/include" "$json/share/cmake"
  cp -r /usr/include/nlohmann "$json/include/"
  cp -r /usr/share/cmake/nlohmann_json "$json/share/cmake/"
fi

# xxHash is used header-only; a copy of xxhash.h alone in a folder of its
# own keeps the host's /usr/include, and its C library headers, out of the
# Windows build.
xxhash=$deps/xxhash/include
if [[ ! -f $xxhash/xxhash.h ]]; then
  mkdir -p "$xxhash"
  cp /usr/include/xxhash.h "$xxhash/"
fi

# toml++ likewise: its headers alone, used header-only (cli/CMakeLists.txt).
toml=$deps/tomlplusplus/include
if [[ ! -f $toml/toml++/toml.h ]]; then
  mkdir -p "$toml"
  cp -r /usr/include/toml++ "$toml/"
fi

# Test discovery is deferred to CTest time so that Wine runs the test
# programs only while the server started below is up.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE="${PELLUX_BUILD_TYPE:-RelWithDebInfo}" \
  -DPELLUX_BUILD_UI=OFF \
  -DPELLUX_BUILD_WIN32_UI=ON \
  -DPELLUX_WARNINGS_AS_ERRORS=ON \
  -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DCLI11_DIR="$cli11/share/cmake/CLI11" \
  -Dnlohmann_json_DIR="$json/share/cmake/nlohmann_json" \
  -DPELLUX_XXHASH_INCLUDE_DIR="$xxhash" \
  -DPELLUX_TOMLPLUSPLUS_INCLUDE_DIR="$toml" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  "$@"
cmake --build "$build" --parallel

# A Wine prefix of our own, so nothing of the user's ~/.wine is touched or used.
export WINEPREFIX=${PELLUX_WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono/Gecko install prompts
mkdir -p "$WINEPREFIX"

# The window's tests and the zip's check create real windows: Wine draws them
# on a virtual X display of our own, started once for the whole stage.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $display_file ]] && break
  sleep 0.1
done
export DISPLAY=:$(tr -d '\n' <"$display_file")
rm -f "$display_file"

# Wine's server outlives the programs it serves and would keep CTest's output
# pipe open: run one persistent server for the whole test run and stop it at
# the end, whatever happens.
wineserver -k 2>/dev/null || true  # a server left over from an earlier run
wineserver -p
trap 'wineserver -k || true; kill "$xvfb_pid" 2>/dev/null || true' EXIT
wine cmd /c exit 0
# A crashing test program would otherwise start Wine's crash debugger and can
# exit 0; with no debugger registered the crash is the program's exit status.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
  /v Debugger /d '' /f >/dev/null

ctest --test-dir "$build" --output-on-failure --parallel 2

zip=$("$root/scripts/package-windows.sh")
"$root/scripts/test-windows-zip.sh" "$zip"
