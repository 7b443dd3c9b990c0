#!/usr/bin/env bash
# Makes the Debian package from the normal build in build/ (or
# $PELLUX_BUILD_DIR) with CPack, unpacks it with dpkg-deb -x into a scratch
# folder, checks what it installs and what it depends on, and runs
# pellux-import --version from there. Prints the package's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PELLUX_BUILD_DIR:-$root/build}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/pellux_${version}_amd64.deb
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB >/dev/null)
dpkg-deb -x "$deb" "$scratch"

missing=0
for file in usr/bin/pellux usr/bin/pellux-import usr/share/man/man1/pellux-import.1 \
  usr/share/bash-completion/completions/pellux-import usr/share/applications/pellux.desktop \
  usr/share/icons/hicolor/32x32/apps/pellux.png usr/share/icons/hicolor/16x16/apps/pellux.png \
  usr/share/icons/hicolor/256x256/apps/pellux.png usr/share/icons/hicolor/scalable/apps/pellux.svg \
  usr/share/doc/pellux/copyright; do
  if [[ ! -f $scratch/$file ]]; then
    echo "$(basename "$deb") does not install /$file" >&2
    missing=1
  fi
done
((missing == 0)) || exit 1

# dpkg-shlibdeps found what the programs load: the C library and Qt at least.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6; do
  if ! grep -q "\b$library\b" <<<"$depends"; then
    echo "$(basename "$deb") does not depend on $library (Depends: $depends)" >&2
    exit 1
  fi
done

said=$("$scratch/usr/bin/pellux-import" --version)
said=${said%%$'\n'*}  # the first line names the version; copyright lines follow
if [[ $said != "pellux-import $version" ]]; then
  echo "pellux-import from the package says \"$said\"" >&2
  exit 1
fi
echo "$deb"
