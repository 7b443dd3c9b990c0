#!/usr/bin/env bash
# Proves that pellux-import refuses a named pipe, a Unix socket and a device
# (/dev/zero) given as --file1 or as --file2, in an import, a dry run and a
# recovery: within a second, never waiting on the pipe, with exit
# status 1 and a message that names the field, the path and what the path is
# ("is a named pipe, not a file", "is a socket, not a file", "is a device,
# not a file"); the regular file beside it is left as it was and no journal
# is made anywhere.
#
#   non-regular-files.sh PELLUX_IMPORT WORKDIR
#
# The socket is made with python3; without it that case is skipped (said so
# in the log). Each run is started under `timeout 5`, so a run that hangs on
# a pipe fails the test instead of blocking it. WORKDIR is emptied first and
# removed when every check held.
set -euo pipefail

program=$1
workdir=$2
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)

# A small import that works between two regular files (the one that
# ProgramRuns.cmake makes): whatever is refused is refused for the odd
# file out, not for the fields.
make_small_import
fields=("${import_options[@]}")
status=0
"$program" --file1 "$source_file" --file2 "$target_file" "${fields[@]}" --dry-run >/dev/null 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
  fail "the regular files alone do not make a dry run that works (exit $status)"
fi

# kind|path|what the message calls it
odd_files=()
mkfifo -- "$workdir/pipe"
odd_files+=("named pipe|$workdir/pipe|is a named pipe, not a file")
if command -v python3 >/dev/null; then
  # A bound socket's file stays after the process that bound it has gone.
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$workdir/socket"
  odd_files+=("socket|$workdir/socket|is a socket, not a file")
else
  echo "SKIPPED: the socket cases (no python3 to make a Unix socket)"
fi
odd_files+=("device|/dev/zero|is a device, not a file")

# One refused run: $1 names the case, the rest are pellux-import's
# arguments; $field and $path are the field and path the message must name.
expect_refused() {
  local name=$1 begin took
  shift
  begin=$(now_ns)
  status=0
  timeout 5 "$program" "$@" >"$workdir/run.out" 2>"$workdir/run.err" || status=$?
  took=$(($(now_ns) - begin))
  local said
  said=$(cat -- "$workdir/run.err")
  if [[ $status -eq 124 ]]; then
    fail "$name: still running after 5 s (killed by timeout): it waits on the $kind"
  elif [[ $status -ne 1 ]]; then
    fail "$name: exit status $status, expected 1; said: $said"
  fi
  if [[ $said != *"$field \"$path\": $what"* ]]; then
    fail "$name: said \"$said\", expected it to contain: $field \"$path\": $what"
  fi
  if ((took >= 1000000000)); then
    fail "$name: took $(ms_of "$took"), more than a second"
  fi
  if ! same_file "$source_file" "$workdir/source.before" || ! same_file "$target_file" "$workdir/target.before"; then
    fail "$name: a regular file was changed"
    cp -- "$workdir/source.before" "$source_file"
    cp -- "$workdir/target.before" "$target_file"
  fi
  if [[ -n "$(journals_in "$workdir")" || -e "$path.pellux-journal" ]]; then
    fail "$name: a journal was left: $(journals_in "$workdir") $(ls -d -- "$path.pellux-journal" 2>/dev/null || true)"
    find "$workdir" -name '*.pellux-journal' -delete
  fi
  echo "$name: exit $status after $(ms_of "$took"); said: $said"
}

for odd_file in "${odd_files[@]}"; do
  IFS='|' read -r kind path what <<<"$odd_file"
  field=File1
  expect_refused "$kind as --file1" --file1 "$path" --file2 "$target_file" "${fields[@]}"
  expect_refused "$kind as --file1, dry run" --file1 "$path" --file2 "$target_file" "${fields[@]}" --dry-run
  field=File2
  expect_refused "$kind as --file2" --file1 "$source_file" --file2 "$path" "${fields[@]}"
  expect_refused "$kind as --file2, dry run" --file1 "$source_file" --file2 "$path" "${fields[@]}" --dry-run
  expect_refused "$kind as --file2 of --recover" --recover --file2 "$path"
  if [[ $kind == "named pipe" && ! -p "$path" ]]; then
    fail "the named pipe is no longer one"
  fi
done

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
