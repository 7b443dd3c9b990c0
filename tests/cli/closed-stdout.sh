#!/usr/bin/env bash
# pellux-import with a standard output that cannot take the summary: closed,
# a full disk (/dev/full), and a pipe whose reader went away. The run is
# neither killed nor hidden: the target is imported, standard error says the
# summary could not be written, and the exit status is the import's.
#
#   closed-stdout.sh PELLUX_IMPORT WORKDIR
set -euo pipefail

program=$1
workdir=$2
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
make_small_import
"$program" --file1 "$source_file" --file2 "$target_file" "${import_options[@]}" >/dev/null
cp -- "$target_file" "$workdir/target.imported"
said_text="pellux-import: the summary could not be written to standard output"

# Runs the import (or, with "refused", one whose Size1 cannot be read) into a
# fresh copy of the target, its standard output as $1 says, and checks
# status, target and message. $1: closed, full or pipe (file descriptor 4),
# $2: kind of run.
check_run() {
  local name=$1 kind=$2 expected_status=0 expected_file=$workdir/target.imported
  local extra=()
  if [[ $kind == refused ]]; then
    extra=(--size1 4x)
    expected_status=1
    expected_file=$workdir/target.before
  fi
  cp -- "$workdir/target.before" "$target_file"
  run_with_stdout "$name" "${extra[@]}"
  local said
  said=$(cat -- "$workdir/run.err")
  if [[ $status -ne $expected_status ]]; then
    fail "$name ($kind): exit status $status, expected $expected_status; said: $said"
  fi
  if ! same_file "$target_file" "$expected_file"; then
    fail "$name ($kind): the target is not as the run's status says"
  fi
  if [[ $kind == imported && $said != "$said_text" ]]; then
    fail "$name ($kind): said \"$said\", expected: $said_text"
  fi
  echo "$name ($kind): exit $status; said: $said"
}

# The run itself; $1 says where its standard output goes. Leaves `status`.
run_with_stdout() {
  local where=$1
  shift
  local run=("$program" --file1 "$source_file" --file2 "$target_file" "${import_options[@]}" "$@")
  status=0
  case $where in
    closed) "${run[@]}" 2>"$workdir/run.err" >&- || status=$? ;;
    full) "${run[@]}" 2>"$workdir/run.err" >/dev/full || status=$? ;;
    pipe) "${run[@]}" 2>"$workdir/run.err" >&4 || status=$? ;;
  esac
}

for kind in imported refused; do
  check_run closed "$kind"
  check_run full "$kind"
  # A pipe whose reader has gone before the summary is written: the reader
  # opens the named pipe and closes it again at once; the writer's end stays.
  mkfifo -- "$workdir/pipe"
  (exec 3<"$workdir/pipe") &
  exec 4>"$workdir/pipe"
  wait $!
  check_run pipe "$kind"
  exec 4>&-
  rm -f -- "$workdir/pipe"
done

if ((failures > 0)); then
  exit 1
fi
rm -rf -- "$workdir"
