#!/usr/bin/env bash
# Proves that taking a large import back survives the death of pellux-import
# at any moment: `pellux-import --undo RECORD --file2 TARGET` killed with
# SIGKILL after a random delay anywhere in its run (and a little past its
# end), then `pellux-import --recover --file2 TARGET`, leaves the target byte
# for byte either as imported or as before the import, and no journal; when it
# is left as imported, the same record still takes the import back. Both for
# a raw region laid over existing bytes (the undo writes them back) and for
# one appended (the undo cuts the file), see make-kill-fixture.
#
#   kill-undo.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
#
# PELLUX_KILL_RUNS sets the number of kills per layout (10 unless set);
# PELLUX_KILL_SEED repeats the delays of an earlier run (each run prints its
# seed). WORKDIR is emptied first and removed when every check held.
set -euo pipefail

program=$1
fixture=$2
workdir=$3
runs=${PELLUX_KILL_RUNS:-10}
seed=${PELLUX_KILL_SEED:-$(($(date +%s%N) / 1000 % 32768))}
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

RANDOM=$seed
echo "delays from seed $seed (PELLUX_KILL_SEED=$seed repeats them); $runs kills per layout"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
"$fixture" "$workdir/files" >/dev/null

# Runs `pellux-import --undo` on a fresh copy of the imported file at $work
# in the background; leaves its process id in `pid` and the moment it
# started in `begin`.
start_undo() {
  cp -- "$imported" "$work"
  begin=$(now_ns)
  "$program" --undo "$record" --file2 "$work" >"$workdir/undo.out" 2>"$workdir/undo.err" &
  pid=$!
}

for layout in over append; do
  dir=$workdir/files/$layout
  mapfile -t options <"$dir/options.txt"
  original=$dir/target.bin
  imported=$workdir/imported-$layout.bin
  record=$workdir/$layout.undo
  work=$workdir/target-$layout.bin
  outcomes=()

  cp -- "$original" "$imported"
  if ! "$program" --file1 "$dir/source.bin" --file2 "$imported" "${options[@]}" --undo-record "$record" >/dev/null; then
    fail "$layout: the import with an undo record failed"
    continue
  fi

  # A full undo, timed, so that the kills spread over its length.
  start_undo
  wait_status "$pid"
  duration=$(($(now_ns) - begin))
  if [[ $status -ne 0 || $(which_file "$work") != original ]]; then
    fail "$layout: a full undo exited with $status and left the $(which_file "$work") file: $(cat -- "$workdir/undo.err")"
  fi
  span=$((duration * 12 / 10))
  echo "$layout: a full undo takes $(ms_of "$duration"); kills spread over 0 to $(ms_of "$span")"

  for ((i = 0; i < runs; i++)); do
    delay=$(((i * span + RANDOM * span / 32768) / runs))
    start_undo
    sleep "$(seconds_of "$delay")"
    kill -KILL "$pid" 2>/dev/null || true
    wait_status "$pid"
    killed=$status
    status=0
    "$program" --recover --file2 "$work" >"$workdir/recover.out" 2>"$workdir/recover.err" || status=$?
    if [[ $status -ne 0 ]]; then
      fail "$layout-kill-$i: --recover exited with $status: $(cat -- "$workdir/recover.err")"
    fi
    final=$(which_file "$work")
    if [[ $final == neither ]]; then
      fail "$layout-kill-$i: killed after $(ms_of "$delay"), the target is neither the original nor the imported file"
      cp -- "$work" "$workdir/failed-$layout-$i.bin"
    elif [[ $killed -eq 0 && $final != original ]]; then
      fail "$layout-kill-$i: an undo that finished left the $final file"
    fi
    if [[ -n "$(journals_in "$workdir")" ]]; then
      fail "$layout-kill-$i: journals left after recovery: $(journals_in "$workdir")"
      find "$workdir" -name '*.pellux-journal' -delete
    fi
    if [[ $final == imported ]]; then
      # Still as imported: the record takes it back.
      status=0
      "$program" --undo "$record" --file2 "$work" >/dev/null 2>"$workdir/undo.err" || status=$?
      if [[ $status -ne 0 || $(which_file "$work") != original ]]; then
        fail "$layout-kill-$i: the undo after recovery exited with $status: $(cat -- "$workdir/undo.err")"
      fi
    fi
    case $(cat -- "$workdir/recover.out") in
      *"an interrupted undo was rolled back"*) recovered="rolled back to as imported" ;;
      *"an interrupted undo had already made all its changes"*) recovered="undo found complete" ;;
      *"its unfinished journal was removed"*) recovered="unfinished journal removed" ;;
      *"no interrupted import to undo"*) recovered="nothing to do" ;;
      *) recovered="said: $(cat -- "$workdir/recover.out" "$workdir/recover.err")" ;;
    esac
    outcomes+=("$final, exit $killed, recovery: $recovered")
  done
  printf '%s\n' "${outcomes[@]}" | sort | uniq -c | sed "s/^/  $layout: /"
  rm -f -- "$work" "$imported" "$record"
done

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
