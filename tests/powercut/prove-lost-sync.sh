#!/usr/bin/env bash
# Proves that the power-cut harness catches a sync removed wrongly: builds
# pellux-import from a copy of the committed tree with lost-sync.patch
# applied (the sync that makes the journal durable left out), runs
# powercut.py on it for the single imports, and succeeds only when the
# harness fails, reporting a target that is neither as it was nor imported.
#
#   prove-lost-sync.sh WORKDIR
#
# WORKDIR is emptied first and removed when the proof held. The copy is
# built in its own build/ with ccache's base folder set to the copy, so the
# compiler cache of the normal build (build/ of the tree, the same options)
# serves every object but the patched one's: under a minute then, several
# minutes on a cold cache. Not run by CI for that reason
# (docs/ci.md).
set -euo pipefail

here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P)
root=$(git -C "$here" rev-parse --show-toplevel)
workdir=$1
rm -rf -- "$workdir"
mkdir -p -- "$workdir/src"
workdir=$(cd -- "$workdir" && pwd -P)

git -C "$root" archive HEAD | tar -x -C "$workdir/src"
patch -s -p1 -d "$workdir/src" <"$here/lost-sync.patch"
export CCACHE_BASEDIR=$workdir/src
# shellcheck source=scripts/compiler-cache.sh
source "$root/scripts/compiler-cache.sh"
cmake -S "$workdir/src" -B "$workdir/src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLUX_WARNINGS_AS_ERRORS=ON -DPELLUX_BUILD_TESTS=ON >"$workdir/configure.log"
ninja -C "$workdir/src/build" -j2 pellux-import make-kill-fixture >"$workdir/build.log"

status=0
/usr/bin/python3 "$here/powercut.py" "$workdir/src/build/cli/pellux-import" \
  "$workdir/src/build/tests/cli/make-kill-fixture" "$workdir/power-cuts" \
  --layout appended --layout over >"$workdir/harness.log" 2>&1 || status=$?
grep -v -e '^FAIL: ' -e '^files kept in ' "$workdir/harness.log"
losses=$(grep -c '^FAIL: .*after --recover: .*neither' "$workdir/harness.log" || true)
if [[ $status -ne 1 || $losses -eq 0 ]]; then
  echo "FAIL: with the journal's sync left out the harness ended $status and reported $losses lost targets" >&2
  exit 1
fi
echo "With the journal's sync left out the harness reported $losses states whose target is neither as it was nor imported, e.g.:"
grep -m 3 '^FAIL: .*after --recover: .*neither' "$workdir/harness.log" | cut -c1-400
rm -rf -- "$workdir"
