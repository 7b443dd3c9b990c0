#!/usr/bin/env bash
# Proves that a file changed by someone else while pellux-import plans its
# import is not written: the run is refused with exit 1 and "File2 "…"
# changed since it was read" (or File1 for the source), and every file,
# the one that was replaced included, holds what it held. Three changes:
#  - another file renamed over the target's path;
#  - a byte appended to the target (by a writer that takes no lock);
#  - another file renamed over the source's path.
#
#   swap-files.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
#
# Timing: the run is stopped (SIGSTOP) once its plan has read all it reads
# (/proc/PID/io shows the 50 MB block, then the stored length read) and while
# no journal exists yet: it is then searching the block, which takes tens of
# milliseconds. The change is made while it is stopped, then it goes on
# (SIGCONT). Only a stop that falls in the microseconds between the run's
# check and the creation of its journal comes too late; that is counted, and
# for a renamed file the run must then have imported into the file it had
# opened, the new one left alone. A run seen only once its journal exists is
# left alone and must import. Each change is tried PELLUX_SWAP_RUNS times
# (5 unless set) and must be refused at least once; a run that gives neither
# outcome fails the test. Needs /proc; skipped (exit 77) without it.
# WORKDIR is emptied first and removed when every check held.
set -euo pipefail

program=$1
fixture=$2
workdir=$3
runs=${PELLUX_SWAP_RUNS:-5}
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

if [[ ! -r /proc/self/io ]]; then
  echo "SKIPPED: no /proc/PID/io to tell how far a run has read"
  exit 77
fi

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
"$fixture" "$workdir/files" >/dev/null
rm -rf -- "$workdir/files/append"
dir=$workdir/files/over
mapfile -t options <"$dir/options.txt"
# A block of 50 MB (it fits in the source) keeps the plan busy long enough.
for ((i = 0; i < ${#options[@]}; i++)); do
  if [[ ${options[i]} == --size1 ]]; then
    options[i + 1]=50000000
  fi
done
block_bytes=$((50000000 + 1))
source_file=$workdir/source.bin
target_file=$workdir/target.bin
original_source=$dir/source.bin
original_target=$dir/target.bin

# The target that an import of the 50 MB block leaves.
imported=$workdir/imported.bin
cp -- "$original_source" "$source_file"
cp -- "$original_target" "$imported"
if ! "$program" --file1 "$source_file" --file2 "$imported" "${options[@]}" >/dev/null 2>"$workdir/run.err"; then
  fail "the import of the 50 MB block does not work on files left alone: $(cat -- "$workdir/run.err")"
fi

# Stops the run $1 at a moment when its plan has read everything and it has
# not begun to write (its journal $2 does not exist): returns 0 with the run
# stopped. Returns 1, the run going on, when it got past that point or ended
# first, or 10 s passed.
#
# The plan reads the block in one read, then the target's length (no read)
# and its stored length (a read of 4 bytes), then searches the block. What
# else the process reads (its libraries) only adds to the count, by an amount
# not known here, so the count seen first after the block is the base: 4
# bytes more and the plan is done. When that first count already held the 4
# bytes, no read follows before the journal exists, and the try counts as
# too late.
stop_between_plan_and_write() {
  local pid=$1 journal=$2 state key value rchar base='' deadline
  deadline=$(($(now_ns) + 10000000000))
  while (($(now_ns) < deadline)); do
    kill -STOP "$pid" 2>/dev/null || return 1
    state=
    while [[ $state != T ]]; do
      read -r _ _ state _ <"/proc/$pid/stat" || return 1
      [[ $state == Z ]] && return 1
    done
    rchar=0
    while read -r key value; do
      [[ $key == rchar: ]] && rchar=$value
    done <"/proc/$pid/io"
    if [[ -e $journal ]]; then
      kill -CONT "$pid"
      return 1
    fi
    if [[ -z $base ]] && ((rchar >= block_bytes)); then
      base=$rchar
    fi
    if [[ -n $base ]] && ((rchar >= base + 4)); then
      return 0
    fi
    kill -CONT "$pid"
  done
  return 1
}

# One try of change $1 (replace-target, grow-target, replace-source); records
# "refused", "too late" (changed after the check) or "missed" (not stopped in
# time, nothing changed) in `outcome`.
try_change() {
  local change=$1 name=$2 watched said
  cp -- "$original_source" "$source_file"
  cp -- "$original_target" "$target_file"
  rm -f -- "$workdir/held.bin" "$workdir/new.bin"
  case $change in
    replace-target) watched=$target_file ;;
    grow-target) watched=$target_file ;;
    replace-source) watched=$source_file ;;
  esac
  # The file as the run opens it stays reachable through a second name.
  ln -- "$watched" "$workdir/held.bin"
  cp -- "$watched" "$workdir/new.bin"

  "$program" --file1 "$source_file" --file2 "$target_file" "${options[@]}" >"$workdir/run.out" \
    2>"$workdir/run.err" &
  local pid=$!
  if stop_between_plan_and_write "$pid" "$target_file.pellux-journal"; then
    case $change in
      replace-target | replace-source) mv -f -- "$workdir/new.bin" "$watched" ;;
      grow-target) printf 'x' >>"$target_file" ;;
    esac
    kill -CONT "$pid"
  else
    # Past its check already (or ended): nothing was changed, so the run
    # must simply have imported.
    wait_status "$pid"
    said=$(cat -- "$workdir/run.err")
    outcome="missed"
    if [[ $status -ne 0 ]] || ! same_file "$target_file" "$imported"; then
      fail "$name: a run left alone exited $status and left the $(same_file "$target_file" "$imported" && echo imported || echo wrong) file; said: $said"
    fi
    echo "$name: $outcome, the run was not caught between its plan and its write"
    return
  fi
  wait_status "$pid"
  said=$(cat -- "$workdir/run.err")
  local field=File2
  [[ $change == replace-source ]] && field=File1

  if [[ $status -eq 1 ]]; then
    outcome=refused
    if [[ $said != *"$field \"$watched\" changed since it was read"* ]]; then
      fail "$name: exit 1 saying \"$said\", expected: $field \"$watched\" changed since it was read"
    fi
    case $change in
      replace-target)
        if ! same_file "$workdir/held.bin" "$original_target" || ! same_file "$target_file" "$original_target"; then
          fail "$name: refused, but the replaced or the new target was written"
        fi
        ;;
      grow-target)
        cp -- "$original_target" "$workdir/grown.bin"
        printf 'x' >>"$workdir/grown.bin"
        if ! same_file "$target_file" "$workdir/grown.bin"; then
          fail "$name: refused, but the target is not as the other writer left it"
        fi
        ;;
      replace-source)
        if ! same_file "$target_file" "$original_target"; then
          fail "$name: refused, but the target was written"
        fi
        if ! same_file "$workdir/held.bin" "$original_source" || ! same_file "$source_file" "$original_source"; then
          fail "$name: refused, but a source was written"
        fi
        ;;
    esac
  elif [[ $status -eq 0 ]]; then
    outcome="too late"
    case $change in
      replace-target)
        if ! same_file "$workdir/held.bin" "$imported" || ! same_file "$target_file" "$original_target"; then
          fail "$name: imported after the target was replaced, but not into the file it had opened alone"
        fi
        ;;
      replace-source)
        if ! same_file "$target_file" "$imported"; then
          fail "$name: imported after the source was replaced, but the target is not the imported file"
        fi
        ;;
      grow-target)
        # The region ends before the target does, so the byte appended stays
        # last whichever of the two came first.
        cp -- "$imported" "$workdir/grown.bin"
        printf 'x' >>"$workdir/grown.bin"
        if ! same_file "$target_file" "$workdir/grown.bin"; then
          fail "$name: imported after the target grew, but the target is not the imported file and the byte"
        fi
        ;;
    esac
  else
    outcome="exit $status"
    fail "$name: exit status $status, expected 1 (or 0 for a change that came too late); said: $said"
  fi
  if [[ -n "$(journals_in "$workdir")" ]]; then
    fail "$name: journals left: $(journals_in "$workdir")"
    find "$workdir" -name '*.pellux-journal' -delete
  fi
  echo "$name: $outcome${said:+; said: $said}"
}

for change in replace-target grow-target replace-source; do
  refused=0
  for ((run = 0; run < runs; run++)); do
    try_change "$change" "$change $run"
    [[ $outcome == refused ]] && refused=$((refused + 1))
  done
  if [[ $refused -eq 0 ]]; then
    fail "$change: never came between the plan and the write in $runs tries: nothing was shown"
  fi
done

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
