#!/usr/bin/env bash
# Keeps the house style by tools. Fails when a tracked .cpp or .h file is not
# laid out as .clang-format says, or when clang-tidy, with the checks chosen in
# .clang-tidy, finds anything in a source file of ours or in a header of ours
# it includes. The checks run against build-tidy/ (or $PELLUX_TIDY_BUILD_DIR),
# configured with Clang and with the window, the tests and the benchmark on,
# so that every source file of ours has a compile command; nothing is built.
# Extra arguments go to the configure step.
#
# To fix the layout: clang-format -i on the files named. A clang-tidy finding
# is fixed in the code, or its check is left out in .clang-tidy with the reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_TIDY_BUILD_DIR:-$root/build-tidy}
"$root/scripts/install-deps.sh"

echo "== layout: clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -n 1)"
if ! git -C "$root" ls-files -z -- '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror); then
  echo "The files above are not laid out as .clang-format says: run clang-format -i on them." >&2
  exit 1
fi

echo "== checks: clang-tidy over every source file of ours"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_CXX_COMPILER="${PELLUX_TIDY_CXX:-clang++}" \
  -DCMAKE_BUILD_TYPE="${PELLUX_BUILD_TYPE:-RelWithDebInfo}" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DPELLUX_WARNINGS_AS_ERRORS=ON \
  -DPELLUX_BUILD_UI=ON \
  -DPELLUX_BUILD_TESTS=ON \
  -DPELLUX_BUILD_BENCHMARKS=ON \
  "$@"

# Our folders under this checkout only: the build folder's generated sources
# (moc, resources) are not ours. The checkout's path is matched literally.
ours="^$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')/(bench|cli|engine|fuzz|tests|ui|util)/"
# clang-tidy counts the findings it dropped in Qt's and GoogleTest's headers
# ("N warnings generated."); those lines, and colour codes, are left out.
# Unbuffered, so that each file shows as it is done.
status=0
PYTHONUNBUFFERED=1 run-clang-tidy -p "$build" -j "${PELLUX_TIDY_JOBS:-2}" -quiet "$ours" 2>&1 |
  sed -u 's/\x1b\[[0-9;]*m//g' | { grep --line-buffered -v '^[0-9]* warnings\? generated\.$' || true; } ||
  status=$?
if ((status != 0)); then
  echo "clang-tidy found what is listed above: fix it, or leave its check out in .clang-tidy with the reason." >&2
  exit 1
fi
echo "Every file is laid out as .clang-format says, and clang-tidy finds nothing."
