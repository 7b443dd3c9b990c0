#!/usr/bin/env bash
# Installs the Debian packages Pellux needs, skipping those already present so
# that a warm machine does not touch the network. Run as root (or through
# sudo).
#
#   install-deps.sh             everything: building, running and every test
#                               stage (what scripts/test.sh and CI need)
#   install-deps.sh --run-only  only what building and running the window and
#                               pellux-import need (what scripts/run.sh needs)
#
# Further arguments are extra package names. Both lists live here, and only
# here.
set -euo pipefail

# Building and running: the program, its command and its manual page.
run_packages=(
  build-essential cmake ninja-build   # toolchain
  libcli11-dev                        # pellux-import's argument parser
  libxxhash-dev                       # xxhash.h: the journal's checksums, header-only
  libtomlplusplus-dev                 # pellux-import --batch: the batch file's parser
  nlohmann-json3-dev                  # pellux-import --json
  help2man                            # pellux-import(1), made from the program's --help
  librsvg2-bin                        # rsvg-convert: the window's icons in every size, from its SVG
  qt6-base-dev libgl-dev              # the window (Qt 6 Widgets)
)

# Testing, on top: the test suites and every CI stage.
test_packages=(
  ccache                              # compiler cache for repeated builds (compiler-cache.sh)
  libgtest-dev libgmock-dev           # tests
  libbenchmark-dev                    # benchmark programs
  btrfs-progs xfsprogs                # mkfs.btrfs, mkfs.xfs: loop images the import benchmark is measured on
  xdelta3                             # decodes the patches of --patch-out in the tests
  clang libclang-rt-14-dev            # sanitizer build and libFuzzer targets
  llvm                                # llvm-symbolizer: sanitizer reports with lines
  clang-format clang-tidy             # house style: layout and static checks (check-style.sh)
  g++-mingw-w64-x86-64-posix          # Windows cross-build (posix thread model)
  wine wine64                         # runs the Windows tests
  desktop-file-utils                  # desktop-file-validate: checks the desktop entry
  xvfb xdotool                        # a virtual X display for the Win32 window's tests, and typing into it
  fuse3 python3-pyfuse3               # tests/powercut: a file system that forgets what was not synced
)

packages=("${run_packages[@]}")
if [[ ${1:-} == --run-only ]]; then
  shift
else
  packages+=("${test_packages[@]}")
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # With recommends, as the machines these scripts were proven on got them:
  # the fonts Qt draws with and the parts Wine expects come that way.
  apt-get install -y -qq "${missing[@]}"
fi
