#!/usr/bin/env bash
# Proves how pellux-import treats a file that another process holds locked
# (with flock(1), which takes the same kind of lock an import takes):
#  - a target held exclusively is waited for about 5 s, then the import, the
#    dry run and --recover are refused with exit 1 and "File2 "…" is being
#    written by another import", the target left as it was;
#  - a source held exclusively is refused the same way, naming File1;
#  - a target let go after a second is imported normally (exit 0);
#  - SIGINT while an import waits for the target stops it at once with exit
#    130, "Stopped by signal 2", and the target as it was.
# No journal is left in any case.
#
#   locked-files.sh PELLUX_IMPORT WORKDIR
#
# Time bounds are generous: a refusal must come after the wait (at least
# 4.9 s) and within 30 s, a stop within 3 s of the signal. WORKDIR is emptied
# first and removed when every check held.
set -euo pipefail

program=$1
workdir=$2
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)

make_small_import
options=("${import_options[@]}")
fields=(--file1 "$source_file" --file2 "$target_file" "${options[@]}")

# The target a finished import leaves.
cp -- "$target_file" "$workdir/imported.bin"
if ! "$program" --file1 "$source_file" --file2 "$workdir/imported.bin" "${options[@]}" >/dev/null 2>"$workdir/run.err"; then
  fail "the import does not work on unlocked files: $(cat -- "$workdir/run.err")"
fi

# Takes an exclusive lock on $1 through descriptor 8 of this shell.
hold() {
  exec 8<"$1"
  flock --exclusive 8
}

let_go() {
  flock --unlock 8
  exec 8<&-
}

# Starts pellux-import with the given arguments in the background (without
# this shell's lock descriptor); leaves its id in `pid` and the time in `begin`.
start() {
  begin=$(now_ns)
  "$program" "$@" >"$workdir/run.out" 2>"$workdir/run.err" 8<&- &
  pid=$!
}

# Checks the files and the folder after a run that must not have written.
expect_untouched() {
  local name=$1
  if ! same_file "$source_file" "$workdir/source.before" || ! same_file "$target_file" "$workdir/target.before"; then
    fail "$name: a file was changed"
    cp -- "$workdir/source.before" "$source_file"
    cp -- "$workdir/target.before" "$target_file"
  fi
  if [[ -n "$(journals_in "$workdir")" ]]; then
    fail "$name: journals left: $(journals_in "$workdir")"
    find "$workdir" -name '*.pellux-journal' -delete
  fi
}

# A run against a file held all along: refused after the wait.
expect_busy() {
  local name=$1 held=$2 field=$3 took said
  shift 3
  hold "$held"
  start "$@"
  wait_status "$pid"
  took=$(($(now_ns) - begin))
  let_go
  said=$(cat -- "$workdir/run.err")
  if [[ $status -ne 1 ]]; then
    fail "$name: exit status $status, expected 1; said: $said"
  fi
  if [[ $said != *"$field \"$held\" is being written by another import"* ]]; then
    fail "$name: said \"$said\", expected: $field \"$held\" is being written by another import"
  fi
  if ((took < 4900000000 || took > 30000000000)); then
    fail "$name: refused after $(ms_of "$took"), expected after a wait of about 5 s"
  fi
  expect_untouched "$name"
  echo "$name: exit $status after $(ms_of "$took"); said: $said"
}

expect_busy "import into a held target" "$target_file" File2 "${fields[@]}"
expect_busy "dry run on a held target" "$target_file" File2 "${fields[@]}" --dry-run
expect_busy "--recover of a held target" "$target_file" File2 --recover --file2 "$target_file"
expect_busy "import from a held source" "$source_file" File1 "${fields[@]}"

# A target let go after a second: the import waits, then goes ahead.
hold "$target_file"
start "${fields[@]}"
sleep 1
let_go
wait_status "$pid"
took=$(($(now_ns) - begin))
if [[ $status -ne 0 ]]; then
  fail "import into a target let go after 1 s: exit status $status; said: $(cat -- "$workdir/run.err")"
elif ! same_file "$target_file" "$workdir/imported.bin"; then
  fail "import into a target let go after 1 s: the target is not the imported file"
fi
echo "import into a target let go after 1 s: exit $status after $(ms_of "$took")"
cp -- "$workdir/target.before" "$target_file"

# SIGINT while the import waits for the target.
hold "$target_file"
start "${fields[@]}"
sleep 1
signalled=$(now_ns)
kill -s INT "$pid"
wait_status "$pid"
took=$(($(now_ns) - signalled))
let_go
said=$(cat -- "$workdir/run.err")
if [[ $status -ne 130 ]]; then
  fail "SIGINT while waiting for the target: exit status $status, expected 130; said: $said"
fi
if [[ $said != *"Stopped by signal 2"* ]]; then
  fail "SIGINT while waiting for the target: said \"$said\""
fi
if ((took > 3000000000)); then
  fail "SIGINT while waiting for the target: stopped $(ms_of "$took") after the signal"
fi
expect_untouched "SIGINT while waiting"
echo "SIGINT while waiting for the target: exit $status $(ms_of "$took") after the signal; said: $said"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
