#!/usr/bin/env bash
# Installs what building and running need (not the test tools), builds the
# window and pellux-import without the tests, and starts the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --run-only
"$root/scripts/build.sh" -DPELLUX_BUILD_TESTS=OFF
exec "${PELLUX_BUILD_DIR:-$root/build}/ui/pellux"
