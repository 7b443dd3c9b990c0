#!/usr/bin/env bash
# Proves that two imports into one target started at the same moment never
# mix: each time, the target ends byte for byte as one of the two serial
# orders (A then B, or B then A, both exiting 0), or one of the two is
# refused with exit 1 and "is being written by another import" and the
# target is the other's import alone. No journal is left either way.
#
#   race-imports.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
#
# A and B take the same source (make-kill-fixture's "over" layout with a
# 16 MiB region, so that each run lasts long enough for the other to find
# the target locked) but write different identifiers at different places,
# so the four possible results differ. PELLUX_RACE_RUNS sets the number of
# races (10 unless set). WORKDIR is emptied first and removed when every
# check held.
set -euo pipefail

program=$1
fixture=$2
workdir=$3
runs=${PELLUX_RACE_RUNS:-10}
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
"$fixture" "$workdir/files" 16 >/dev/null
dir=$workdir/files/over
original=$dir/target.bin
target=$workdir/target.bin
mapfile -t options_a <"$dir/options.txt"
options_b=("${options_a[@]}")
for ((i = 0; i < ${#options_b[@]}; i++)); do
  case ${options_b[i]} in
    --ident2) options_b[i + 1]=5EA1F00D ;;
    --offset2) options_b[i + 1]=2001 ;;
  esac
done

# Runs import $1 (a or b) into $2 to the end; it must succeed.
import_serially() {
  local -n options=options_$1
  if ! "$program" --file1 "$dir/source.bin" --file2 "$2" "${options[@]}" >/dev/null 2>"$workdir/serial.err"; then
    fail "import $1 alone into $2 failed: $(cat -- "$workdir/serial.err")"
  fi
}

# The four results a race may end with.
cp -- "$original" "$workdir/a-only.bin"
import_serially a "$workdir/a-only.bin"
cp -- "$original" "$workdir/b-only.bin"
import_serially b "$workdir/b-only.bin"
cp -- "$workdir/a-only.bin" "$workdir/a-then-b.bin"
import_serially b "$workdir/a-then-b.bin"
cp -- "$workdir/b-only.bin" "$workdir/b-then-a.bin"
import_serially a "$workdir/b-then-a.bin"
results=(a-then-b b-then-a a-only b-only)
for ((i = 0; i < ${#results[@]}; i++)); do
  for ((j = i + 1; j < ${#results[@]}; j++)); do
    if same_file "$workdir/${results[i]}.bin" "$workdir/${results[j]}.bin"; then
      fail "${results[i]} and ${results[j]} give the same file: a race could not tell them apart"
    fi
  done
done

# Which of the four results $1 is, or "neither".
which_result() {
  local result
  for result in "${results[@]}"; do
    if same_file "$1" "$workdir/$result.bin"; then
      echo "$result"
      return
    fi
  done
  echo neither
}

# Starts import $1 into the target once the barrier lock is let go; leaves
# its process id in `pid`. Each waits on its own open of the barrier file, so
# both are released by one unlock; one that comes late does not wait at all.
start_after_barrier() {
  local -n options=options_$1
  (
    exec 9>&-
    flock --shared "$workdir/barrier" true
    exec "$program" --file1 "$dir/source.bin" --file2 "$target" "${options[@]}"
  ) >"$workdir/$1.out" 2>"$workdir/$1.err" &
  pid=$!
}

busy_text='File2 "'$target'" is being written by another import'
outcomes=()
for ((run = 0; run < runs; run++)); do
  cp -- "$original" "$target"
  exec 9>"$workdir/barrier"
  flock --exclusive 9
  start_after_barrier a
  pid_a=$pid
  start_after_barrier b
  pid_b=$pid
  # Long enough for both to reach the barrier on a busy machine.
  sleep 0.2
  flock --unlock 9
  exec 9>&-
  wait_status "$pid_a"
  status_a=$status
  wait_status "$pid_b"
  status_b=$status
  result=$(which_result "$target")
  name="race $run"
  case "$status_a $status_b" in
    "0 0")
      if [[ $result != a-then-b && $result != b-then-a ]]; then
        fail "$name: both imports exited 0 but the target is $result"
      fi
      ;;
    "0 1" | "1 0")
      refused=a
      [[ $status_b -eq 1 ]] && refused=b
      if ! grep -qF -- "$busy_text" "$workdir/$refused.err"; then
        fail "$name: import $refused exited 1 saying: $(cat -- "$workdir/$refused.err")"
      fi
      if [[ $result != "$([[ $refused == a ]] && echo b-only || echo a-only)" ]]; then
        fail "$name: import $refused was refused but the target is $result"
      fi
      result="$result ($refused refused)"
      ;;
    *)
      fail "$name: exit statuses $status_a (a) and $status_b (b); a said: $(cat -- "$workdir/a.err"); b said: $(cat -- "$workdir/b.err")"
      ;;
  esac
  if [[ $result == neither ]]; then
    cp -- "$target" "$workdir/failed-race-$run.bin"
    echo "  kept as $workdir/failed-race-$run.bin" >&2
  fi
  if [[ -n "$(journals_in "$workdir")" ]]; then
    fail "$name: journals left: $(journals_in "$workdir")"
    find "$workdir" -name '*.pellux-journal' -delete
  fi
  outcomes+=("$result")
done
printf '%s\n' "${outcomes[@]}" | sort | uniq -c

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
