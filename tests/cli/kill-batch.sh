#!/usr/bin/env bash
# Proves that a batch of imports into two targets is all or nothing across
# the death of pellux-import at any moment: killed with SIGKILL after a
# random delay anywhere in a run (and a little past its end), then followed
# by `pellux-import --recover` on each target, both targets are the files as
# they were, or both are as the finished batch left them, and no journal is
# left. Also a run stopped by SIGTERM during its writes: exit 143, both as
# they were.
#
#   kill-batch.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
#
# PELLUX_KILL_RUNS sets the number of kills (12 unless set); PELLUX_KILL_SEED
# repeats the delays of an earlier run. WORKDIR is emptied first and removed
# when every check held.
set -euo pipefail

program=$1
fixture=$2
workdir=$3
runs=${PELLUX_KILL_RUNS:-12}
seed=${PELLUX_KILL_SEED:-$(($(date +%s%N) / 1000 % 32768))}
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

RANDOM=$seed
echo "delays from seed $seed (PELLUX_KILL_SEED=$seed repeats them); $runs kills"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
# Regions of 16 MiB: two of them per batch.
"$fixture" "$workdir/files" 16 >/dev/null
dir=$workdir/files/over
original=$dir/target.bin
mkdir -p -- "$workdir/run" "$workdir/imported"

# The batch file: the fixture's import into one.bin and into two.bin, both
# copies of its target. Its options come one argument a line, each option
# followed by its value.
{
  mapfile -t options <"$dir/options.txt"
  printf '[defaults]\nfile1 = "%s"\n' "$dir/source.bin"
  for name in one two; do
    printf '\n[[import]]\nfile2 = "%s.bin"\n' "$name"
    for ((i = 0; i < ${#options[@]}; i += 2)); do
      printf '%s = "%s"\n' "${options[i]#--}" "${options[i + 1]}"
    done
  done
} >"$workdir/batch.toml"

# Fresh copies of the targets in $1 and the batch file beside them.
fresh() {
  cp -- "$original" "$1/one.bin"
  cp -- "$original" "$1/two.bin"
  cp -- "$workdir/batch.toml" "$1/batch.toml"
}

# "original" when both targets in $1 are as they were, "imported" when both
# are as the finished batch left them, otherwise "mixed".
state_of() {
  if same_file "$1/one.bin" "$original" && same_file "$1/two.bin" "$original"; then
    echo original
  elif same_file "$1/one.bin" "$workdir/imported/one.bin" && same_file "$1/two.bin" "$workdir/imported/two.bin"; then
    echo imported
  else
    echo mixed
  fi
}

fresh "$workdir/imported"
begin=$(now_ns)
if ! "$program" --batch "$workdir/imported/batch.toml" >"$workdir/full.out" 2>"$workdir/full.err"; then
  fail "a full batch failed: $(cat -- "$workdir/full.err")"
fi
duration=$(($(now_ns) - begin))
if ! same_file "$workdir/imported/one.bin" "$dir/expected.bin"; then
  fail "a full batch does not give the expected first target"
fi
span=$((duration * 12 / 10))
echo "a full batch takes $(ms_of "$duration"); kills spread over 0 to $(ms_of "$span")"

outcomes=()
for ((i = 0; i < runs; i++)); do
  delay=$(((i * span + RANDOM * span / 32768) / runs))
  fresh "$workdir/run"
  "$program" --batch "$workdir/run/batch.toml" >"$workdir/run.out" 2>"$workdir/run.err" &
  pid=$!
  sleep "$(seconds_of "$delay")"
  kill -KILL "$pid" 2>/dev/null || true
  wait_status "$pid"
  case $status in
    0) killed=finished ;;
    137) killed=killed ;;
    *) fail "kill $i after $(ms_of "$delay"): exit $status: $(cat -- "$workdir/run.err")" ;;
  esac
  said=()
  for name in one two; do
    if ! "$program" --recover --file2 "$workdir/run/$name.bin" >"$workdir/recover.out" 2>"$workdir/recover.err"; then
      fail "kill $i: --recover of $name.bin failed: $(cat -- "$workdir/recover.err")"
    fi
    said+=("$(sed 's/^File2 "[^"]*": //' "$workdir/recover.out")")
  done
  state=$(state_of "$workdir/run")
  if [[ $state == mixed ]]; then
    fail "kill $i after $(ms_of "$delay"): the targets are neither both as they were nor both imported"
  elif [[ $killed == finished && $state != imported ]]; then
    fail "kill $i: a batch that finished left the targets $state"
  fi
  if [[ -n "$(journals_in "$workdir/run")" ]]; then
    fail "kill $i: journals left after recovery: $(journals_in "$workdir/run")"
  fi
  outcomes+=("$state, process $killed; recovery: ${said[0]} / ${said[1]}")
  rm -f -- "$workdir/run/"*
done
printf '%s\n' "${outcomes[@]}" | sort | uniq -c | sed 's/^/  /'

# SIGTERM during the writes: the run undoes them and says so. Tried at half
# a run's duration, then sooner while the signal keeps coming after the
# last write.
stopped=''
for percent in 50 25 12 6; do
  fresh "$workdir/run"
  "$program" --batch "$workdir/run/batch.toml" >"$workdir/run.out" 2>"$workdir/run.err" &
  pid=$!
  sleep "$(seconds_of $((duration * percent / 100)))"
  kill -TERM "$pid" 2>/dev/null || true
  wait_status "$pid"
  state=$(state_of "$workdir/run")
  [[ -z "$(journals_in "$workdir/run")" ]] || fail "SIGTERM: journals left: $(journals_in "$workdir/run")"
  if [[ $status -eq 143 ]]; then
    [[ $state == original ]] || fail "SIGTERM: exit 143 but the targets are $state"
    grep -q "Stopped by signal 15" "$workdir/run.err" || fail "SIGTERM: exit 143 without saying so"
    echo "SIGTERM after $percent% of a run: exit 143, both targets as they were; said: $(cat -- "$workdir/run.err")"
    stopped=yes
    break
  elif [[ $status -eq 0 ]]; then
    [[ $state == imported ]] || fail "SIGTERM: exit 0 but the targets are $state"
    echo "SIGTERM after $percent% of a run came after the last write: exit 0, both imported"
  else
    fail "SIGTERM: exit $status: $(cat -- "$workdir/run.err")"
    break
  fi
done
[[ -n $stopped ]] || fail "SIGTERM never arrived during the writes"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
