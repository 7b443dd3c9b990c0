#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacks it into a scratch folder,
# checks what it holds, runs pellux-import.exe --version from there, and then
# the window itself on the X display in $DISPLAY (Xvfb in CI): xdotool types
# the eight fields and clicks Import, and the target must come out byte for
# byte as pellux-import.exe makes it of copies of the same files.
# Runs under the Wine environment that test-windows.sh sets up (WINEPREFIX,
# a running wineserver, DISPLAY). Usage: test-windows-zip.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
version=$(basename "$zip" | sed -n 's/^pellux-\(.*\)-windows-x86_64\.zip$/\1/p')
scratch=$(mktemp -d)
window_pid=
cleanup() {
  if [[ -n $window_pid ]]; then
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$scratch" && cmake -E tar xf "$zip")
dir=$scratch/pellux-$version-windows-x86_64
expected=$(printf '%s\n' LICENSE.txt README.txt pellux-import.exe pellux.exe)
if [[ $(cd "$dir" && ls -1) != "$expected" ]]; then
  echo "the zip holds $(cd "$dir" && ls -1 | tr '\n' ' '), not $(tr '\n' ' ' <<<"$expected")" >&2
  exit 1
fi

said=$(wine "$dir/pellux-import.exe" --version | tr -d '\r')
said=${said%%$'\n'*}  # the first line names the version; copyright lines follow
if [[ $said != "pellux-import $version" ]]; then
  echo "pellux-import.exe --version from the zip says \"$said\"" >&2
  exit 1
fi

# The block (24 bytes at position 1) holds the identifier AA BB CC DD twice,
# 8 bytes apart, then the pointer 0x29 to its raw data "RAWDATA!" at
# position 41; the target's stored length is 64.
data=$scratch/data
mkdir "$data"
{
  printf '\xAA\xBB\xCC\xDD\x01\x02\x03\x04\xAA\xBB\xCC\xDD\x05\x06\x07\x08\x09\x0A\x0B\x0C\x29\x00\x00\x00'
  printf '\xEE%.0s' {1..16}
  printf 'RAWDATA!'
} >"$data/source file.bin"
printf 'TARGET--\x40\x00\x00\x00end.' >"$data/by the window.bin"
cp "$data/by the window.bin" "$data/by the command.bin"
winpath() { winepath -w "$1" | tr -d '\r'; }
source_path=$(winpath "$data/source file.bin")

wine "$dir/pellux-import.exe" --file1 "$source_path" --file2 "$(winpath "$data/by the command.bin")" \
  --offset1 1 --size1 23 --offset2 11 --size2 12abc --ident1 AABBCCDD --ident2 11223344 >/dev/null

wine "$dir/pellux.exe" &
window_pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Pellux$' | head -n 1)
xdotool windowfocus --sync "$window"
# The focus starts in File1. Tab moves from field to field (the Browse
# buttons between them) and selects what a field holds, so typing replaces it.
xdotool type --delay 5 "$source_path"
xdotool key --delay 5 Tab Tab && xdotool type --delay 5 1
xdotool key Tab && xdotool type --delay 5 23
xdotool key Tab && xdotool type --delay 5 "$(winpath "$data/by the window.bin")"
xdotool key --delay 5 Tab Tab && xdotool type --delay 5 11
xdotool key Tab && xdotool type --delay 5 12abc
xdotool key --delay 5 Tab Tab && xdotool type --delay 5 AABBCCDD
xdotool key Tab && xdotool type --delay 5 11223344

# Import's middle, in client pixels at 96 dots per inch; the X window may or
# may not include the frame Wine draws, which lies left, right and on top.
eval "$(xdotool getwindowgeometry --shell "$window")"
border=$(((WIDTH - 480) / 2))
caption=$((HEIGHT - 140 - border))
xdotool mousemove --window "$window" $((border + 152)) $((caption + 120)) click 1

want=$(stat -c %s "$data/by the command.bin")
if ((want <= 16)); then
  echo "pellux-import.exe left the target as it was" >&2
  exit 1
fi
for _ in $(seq 100); do
  [[ $(stat -c %s "$data/by the window.bin") == "$want" ]] && break
  sleep 0.2
done
if ! cmp "$data/by the window.bin" "$data/by the command.bin"; then
  echo "the window's import differs from pellux-import's" >&2
  exit 1
fi
echo "The zip holds both programs; the window imports as pellux-import does."
