#!/usr/bin/env bash
# The progress line of a long copy: shown on a terminal (a pseudo-terminal
# made by Python's pty module), never when standard error is a file. The import is
# held still (SIGSTOP) for a second once its copy has begun, so the copy runs
# for more than half a second however fast the disk is. Exits 77 (skipped)
# when no run could be caught during its copy, or without python3.
#
#   progress-line.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
set -euo pipefail

program=$1
fixture=$2
workdir=$3
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

if ! command -v python3 >/dev/null; then
  echo "python3 not found: skipped"
  exit 77
fi
rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
"$fixture" "$workdir/files" 512 >/dev/null
dir=$workdir/files/append
mapfile -t options <"$dir/options.txt"
before=$(stat -c %s -- "$dir/target.bin")
after=$(stat -c %s -- "$dir/expected.bin")
target=$workdir/work.bin

# Starts the import into a fresh copy of the target, standard error on a
# pseudo-terminal ($1 = terminal) or in a file ($1 = file); all it writes
# there ends up in $workdir/said. Holds it still for a second once the
# target has begun to grow. Leaves `caught` 1 when it did so.
run_import() {
  cp -- "$dir/target.bin" "$target"
  rm -f -- "$workdir/pid" "$workdir/said"
  local command="echo \$\$ >'$workdir/pid'; exec '$program' --file1 '$dir/source.bin' --file2 '$target'"
  command+=" ${options[*]} >/dev/null"
  if [[ $1 == terminal ]]; then
    python3 -c 'import pty, sys; pty.spawn(sys.argv[1:])' bash -c "$command" </dev/null >"$workdir/said" &
  else
    bash -c "$command 2>'$workdir/said'" &
  fi
  local runner=$!
  caught=0
  while [[ ! -s $workdir/pid ]]; do sleep 0.001; done
  local pid size
  pid=$(cat -- "$workdir/pid")
  while kill -0 "$pid" 2>/dev/null; do
    size=$(stat -c %s -- "$target")
    if ((size > before && size < after)); then
      kill -s STOP "$pid"
      sleep 1
      kill -s CONT "$pid"
      caught=1
      break
    fi
  done
  wait_status "$runner"
  if [[ $status -ne 0 ]]; then
    fail "$1: the import exited with $status: $(cat -- "$workdir/said")"
  fi
  if ! same_file "$target" "$dir/expected.bin"; then
    fail "$1: the import did not leave the expected target"
  fi
}

# Each way of running is tried until a run is caught during its copy.
tried=0
for where in terminal file; do
  for attempt in 1 2 3 4 5; do
    run_import "$where"
    tried=$((tried + 1))
    ((caught)) && break
  done
  if ((!caught)); then
    echo "no run of the $where case was caught during its copy in $attempt attempts: skipped"
    exit 77
  fi
  said=$(cat -- "$workdir/said")
  if [[ $where == terminal ]]; then
    if [[ $said != *"pellux-import: copied "*" of 512.1 MiB ("*"%), "*"/s"* ]]; then
      fail "on a terminal: no progress line in: $said"
    fi
    # Drawn in place, and erased at the end: the last thing written is a
    # carriage return after the spaces that blank the line.
    if [[ $said != *$'\r'*' '$'\r'* ]]; then
      fail "on a terminal: the line was not erased: $said"
    fi
  elif [[ -n $said ]]; then
    fail "standard error in a file: it holds \"$said\", expected nothing"
  fi
  echo "$where: caught after $attempt attempts; said: $(printf '%q' "$said" | cut -c1-200)"
done

if ((failures > 0)); then
  exit 1
fi
rm -rf -- "$workdir"
