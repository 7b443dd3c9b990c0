#!/usr/bin/env bash
# Proves that a large import into a file survives the death of pellux-import
# at any moment:
#  - killed with SIGKILL after a random delay anywhere in a run (and a little
#    past its end), then followed by `pellux-import --recover --file2`, the
#    target is byte for byte, length included, either the file as it was or
#    the finished import (recovery says which: rolled back, or the import
#    found finished), and no journal is left beside it; the same when
#    the first recovery is killed too and a second one runs;
#  - stopped with SIGINT, SIGTERM or SIGHUP in the middle of a run, it exits
#    with 128 + the signal's number, says so on standard error, and leaves
#    the target as it was and no journal (a signal that only arrives after
#    the last write lets the run finish: exit 0 and the imported file).
# Both for a raw region laid over existing bytes of the target and for one
# appended at its end (see make-kill-fixture).
#
#   kill-import.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
#
# PELLUX_KILL_RUNS sets the number of kills per layout (15 unless set);
# PELLUX_KILL_SEED repeats the delays of an earlier run (each run prints its
# seed). WORKDIR is emptied first and removed when every check held.
set -euo pipefail

program=$1
fixture=$2
workdir=$3
runs=${PELLUX_KILL_RUNS:-15}
seed=${PELLUX_KILL_SEED:-$(($(date +%s%N) / 1000 % 32768))}
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

RANDOM=$seed
echo "delays from seed $seed (PELLUX_KILL_SEED=$seed repeats them); $runs kills per layout"
started=$(now_ns)

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
"$fixture" "$workdir/files" >/dev/null

# Outcomes of every run of the current layout, one line each, counted at the end.
outcomes=()
stopped_mid_run=0

# Starts the import of the current layout into $1 in the background, its
# output in $2.out and $2.err; leaves its process id in `pid`.
start_import() {
  "$program" --file1 "$dir/source.bin" --file2 "$1" "${options[@]}" >"$2.out" 2>"$2.err" &
  pid=$!
}

# Keeps a target that is neither file for whoever looks into the failure.
keep_failed_copy() {
  local name=$1
  cp -- "$work" "$workdir/failed-$name.bin"
  echo "  kept as $workdir/failed-$name.bin (original: $original, imported: $imported)" >&2
}

# Runs one full import on a fresh copy of the target; leaves its duration in
# `took` and checks that it exits 0 with nothing on standard error.
full_run() {
  local into=$1 begin
  cp -- "$original" "$into"
  begin=$(now_ns)
  start_import "$into" "$workdir/full"
  wait_status "$pid"
  took=$(($(now_ns) - begin))
  if [[ $status -ne 0 || -s "$workdir/full.err" ]]; then
    fail "$layout: a full import exited with $status: $(cat -- "$workdir/full.err")"
  fi
}

# One SIGKILL after $1 nanoseconds, then a recovery; checks and records how
# it ended. With $3 set, the first recovery is itself killed after $3
# nanoseconds and a second one must finish the job.
kill_run() {
  local delay=$1 name=$2 recovery_delay=${3:-} recovered final recovery_killed=''
  cp -- "$original" "$work"
  start_import "$work" "$workdir/run"
  sleep "$(seconds_of "$delay")"
  kill -KILL "$pid" 2>/dev/null || true
  wait_status "$pid"
  local killed=$status
  case $killed in
    0) killed=finished ;;
    137) killed=killed ;;
    *) fail "$name: killed after $(ms_of "$delay"), pellux-import exited with $killed: $(cat -- "$workdir/run.err")" ;;
  esac

  if [[ -n $recovery_delay ]]; then
    "$program" --recover --file2 "$work" >"$workdir/recover.out" 2>"$workdir/recover.err" &
    local recovering=$!
    sleep "$(seconds_of "$recovery_delay")"
    kill -KILL "$recovering" 2>/dev/null || true
    wait_status "$recovering"
    case $status in
      0) recovery_killed=", first recovery finished before its kill" ;;
      137) recovery_killed=", first recovery killed" ;;
      *) fail "$name: a recovery killed after $(ms_of "$recovery_delay") exited with $status: $(cat -- "$workdir/recover.err")" ;;
    esac
  fi

  status=0
  "$program" --recover --file2 "$work" >"$workdir/recover.out" 2>"$workdir/recover.err" || status=$?
  if [[ $status -ne 0 ]]; then
    fail "$name: --recover exited with $status: $(cat -- "$workdir/recover.err")"
  fi
  case $(cat -- "$workdir/recover.out") in
    *"an interrupted import was undone"*) recovered="rolled back" ;;
    *"its unfinished journal was removed"*) recovered="unfinished journal removed" ;;
    *"had already made all its changes"*) recovered="finished" ;;
    *"no interrupted import to undo"*) recovered="nothing to undo" ;;
    *) recovered="said: $(cat -- "$workdir/recover.out" "$workdir/recover.err")" ;;
  esac

  final=$(which_file "$work")
  if [[ $final == neither ]]; then
    fail "$name: killed after $(ms_of "$delay") and recovered ($recovered), the target is neither the original nor the imported file"
    keep_failed_copy "$name"
  elif [[ $recovered == finished && $final != imported ]]; then
    fail "$name: recovery found the import finished but left the $final file"
  elif [[ $recovered != "nothing to undo" && $recovered != finished && $final != original ]]; then
    fail "$name: recovery $recovered but left the $final file"
  elif [[ $killed == finished && ($final != imported || $recovered != "nothing to undo") ]]; then
    fail "$name: a run that finished left the $final file and recovery $recovered"
  fi
  if [[ -n "$(journals_in "$workdir")" ]]; then
    fail "$name: journals left after recovery: $(journals_in "$workdir")"
    find "$workdir" -name '*.pellux-journal' -delete
  fi
  outcomes+=("$final, process $killed$recovery_killed, recovery: $recovered")
}

# Signal $1 after $2 percent of a run's duration; halves the delay and tries
# again (up to three times) when the run finished before the signal came.
signal_run() {
  local signal=$1 percent=$2 number expected attempt final delay
  number=$(kill -l "$signal")
  expected=$((128 + number))
  for attempt in 1 2 3; do
    delay=$((duration * percent / 100))
    cp -- "$original" "$work"
    start_import "$work" "$workdir/run"
    wait_for_stop_handlers "$pid"
    sleep "$(seconds_of "$delay")"
    kill -s "$signal" "$pid" 2>/dev/null || true
    wait_status "$pid"
    final=$(which_file "$work")
    if [[ -n "$(journals_in "$workdir")" ]]; then
      fail "$layout SIG$signal: journals left: $(journals_in "$workdir")"
      find "$workdir" -name '*.pellux-journal' -delete
    fi
    if [[ $status -eq $expected ]]; then
      stopped_mid_run=$((stopped_mid_run + 1))
      if [[ $final != original ]]; then
        fail "$layout SIG$signal after $(ms_of "$delay"): exit $status but the target is the $final file"
        keep_failed_copy "$layout-SIG$signal"
      fi
      if ! grep -q "Stopped by signal $number" "$workdir/run.err"; then
        fail "$layout SIG$signal: exit $status without saying so: $(cat -- "$workdir/run.err")"
      fi
      echo "  SIG$signal after $(ms_of "$delay"): exit $status, the original file; said: $(cat -- "$workdir/run.err")"
      return
    elif [[ $status -eq 0 ]]; then
      if [[ $final != imported ]]; then
        fail "$layout SIG$signal after $(ms_of "$delay"): exit 0 but the target is the $final file"
        keep_failed_copy "$layout-SIG$signal"
      fi
      echo "  SIG$signal after $(ms_of "$delay"): came after the last write, exit 0, the imported file (try $attempt of 3)"
      percent=$((percent / 2))
    else
      fail "$layout SIG$signal after $(ms_of "$delay"): exit $status, expected $expected (or 0), target: $final file: $(cat -- "$workdir/run.err")"
      return
    fi
  done
}

for layout in over append; do
  dir=$workdir/files/$layout
  mapfile -t options <"$dir/options.txt"
  original=$dir/target.bin
  imported=$workdir/imported-$layout.bin
  work=$workdir/target-$layout.bin
  outcomes=()

  # The imported file, made once; it must be what the fixture worked out.
  # A second full run gives the duration the delays spread over.
  full_run "$imported"
  first=$took
  if ! same_file "$imported" "$dir/expected.bin"; then
    fail "$layout: a full import does not give the expected file"
  fi
  full_run "$work"
  if ! same_file "$work" "$imported"; then
    fail "$layout: two full imports give different files"
  fi
  duration=$(((first + took) / 2))
  span=$((duration * 12 / 10))
  echo "$layout: a full run takes $(ms_of "$first") and $(ms_of "$took"); kills spread over 0 to $(ms_of "$span")"

  # One kill in each of `runs` equal slices of the span, at a random point of
  # it; every other time the recovery that follows is killed as well, at a
  # random point of the first 60% of a run's duration (undoing takes no
  # longer than the writes it undoes).
  for ((i = 0; i < runs; i++)); do
    delay=$(((i * span + RANDOM * span / 32768) / runs))
    if ((i % 2 == 1)); then
      kill_run "$delay" "$layout-kill-$i" $((RANDOM * duration * 6 / 10 / 32768))
    else
      kill_run "$delay" "$layout-kill-$i"
    fi
  done
  printf '%s\n' "${outcomes[@]}" | sort | uniq -c | sed "s/^/  $layout: /"

  for signal in INT TERM HUP; do
    for percent in 30 70; do
      signal_run "$signal" "$percent"
    done
  done
  rm -f -- "$work" "$imported"
done

if [[ $stopped_mid_run -eq 0 ]]; then
  fail "no SIGINT, SIGTERM or SIGHUP ever arrived in the middle of a run: nothing about them was shown"
fi
echo "took $(ms_of "$(($(now_ns) - started))") in all"
if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
