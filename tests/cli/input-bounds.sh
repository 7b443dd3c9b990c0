#!/usr/bin/env bash
# Real pellux-import processes against inputs that once cost a target or a
# run: started with descriptors 0 to 2 closed, a batch dry run stopped while
# it plans, huge and deeply nested batch files under a memory limit, and two
# imports that cross (A into B, B into A) started together.
#
#   input-bounds.sh PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR
#
# WORKDIR is emptied first and removed when every check held.
set -euo pipefail

program=$1
fixture=$2
workdir=$3
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)

# Waits up to ten seconds for process $1 to have the file $2 open (through
# /proc); false when it does not by then, or has ended.
wait_for_open() {
  local pid=$1 file=$2 tries
  for ((tries = 0; tries < 1000; tries++)); do
    if [[ ! -d /proc/$pid ]]; then
      return 1
    fi
    if find "/proc/$pid/fd" -lname "$file" 2>/dev/null | grep -q .; then
      return 0
    fi
    sleep 0.01
  done
  return 1
}

# --- Descriptors 0, 1 and 2 closed at start: the target and the journal
# must not take their numbers, or the summary and the messages would be
# written into them.
make_small_import
"$program" --file1 "$source_file" --file2 "$target_file" "${import_options[@]}" >/dev/null
cp -- "$target_file" "$workdir/target.imported"
for run in import refused; do
  cp -- "$workdir/target.before" "$target_file"
  extra=()
  expected=$workdir/target.imported
  if [[ $run == refused ]]; then
    extra=(--size1 4x)
    expected=$workdir/target.before
  fi
  status=0
  "$program" --file1 "$source_file" --file2 "$target_file" "${import_options[@]}" "${extra[@]}" \
    0<&- 1>&- 2>&- || status=$?
  if ! same_file "$target_file" "$expected"; then
    fail "closed descriptors, $run: the target is not as the run must leave it (status $status)"
  fi
  if [[ -n $(journals_in "$workdir") ]]; then
    fail "closed descriptors, $run: a journal was left"
  fi
done
# Where the descriptors point while the run has its files open: it is held
# waiting for the target's lock, which the test keeps meanwhile.
if [[ -d /proc/self/fd ]]; then
  cp -- "$workdir/target.before" "$target_file"
  exec 7<"$target_file"
  flock -x 7
  "$program" --file1 "$source_file" --file2 "$target_file" "${import_options[@]}" 0<&- 1>&- 2>&- &
  pid=$!
  if wait_for_open "$pid" "$source_file"; then
    for descriptor in 0 1 2; do
      held=$(readlink "/proc/$pid/fd/$descriptor" || echo closed)
      if [[ $held != /dev/null ]]; then
        fail "started with descriptor $descriptor closed, the run holds $held there"
      fi
    done
  else
    fail "the run held for the target's lock never opened the source"
  fi
  flock -u 7
  exec 7<&-
  wait_status "$pid"
  if [[ $status -ne 0 ]] || ! same_file "$target_file" "$workdir/target.imported"; then
    fail "closed descriptors, held for the lock: exit status $status, or the target not as imported"
  fi
fi

# --- A batch dry run of many imports, stopped while it reads, opens or
# plans them: 130 or 143, nothing written or created, and soon. The imports
# are the small one's, again and again: no one of them makes the target grow.
batch=$workdir/many.toml
{
  echo '[defaults]'
  echo "file1 = \"$source_file\""
  echo "file2 = \"$target_file\""
  for ((i = 0; i + 1 < ${#import_options[@]}; i += 2)); do
    echo "${import_options[i]#--} = \"${import_options[i + 1]}\""
  done
  for ((i = 0; i < 4096; i++)); do
    echo '[[import]]'
  done
} >"$batch"
cp -- "$workdir/target.before" "$target_file"
: >"$workdir/stopped.err"
listing_before=$(ls -A -- "$workdir")
for signal in INT TERM; do
  "$program" --batch "$batch" --dry-run >/dev/null 2>"$workdir/stopped.err" &
  pid=$!
  # Once it has the target open, the run opens the rest and plans, which
  # takes it a second or so: a little later it is planning.
  if [[ -d /proc/self/fd ]]; then
    wait_for_open "$pid" "$target_file" || true
  fi
  sleep 0.2
  # A run that ended already (a zombie by now) had nothing left to stop.
  ended=unknown
  if [[ -d /proc/self/fd ]]; then
    ended=no
    if [[ ! -e /proc/$pid/stat ]] || [[ $(cut -d ')' -f 2 "/proc/$pid/stat") == " Z"* ]]; then
      ended=yes
    fi
  fi
  sent=$(now_ns)
  kill -s "$signal" "$pid" 2>/dev/null || true
  wait_status "$pid"
  took=$(($(now_ns) - sent))
  [[ $signal == INT ]] && expected_status=130 || expected_status=143
  if [[ $status -eq 0 && $ended == no ]]; then
    fail "SIG$signal during a batch's planning was ignored: the dry run went on to the end (exit status 0)"
  elif [[ $status -eq 0 ]]; then
    echo "note: the dry run ended before SIG$signal came; nothing to check" >&2
  elif [[ $status -ne $expected_status ]]; then
    fail "SIG$signal during a batch's planning: exit status $status, expected $expected_status: $(cat -- "$workdir/stopped.err")"
  elif ((took > 1000000000)); then
    fail "SIG$signal during a batch's planning took $(ms_of "$took") to end the run"
  fi
  if ! same_file "$target_file" "$workdir/target.before" || [[ $(ls -A -- "$workdir") != "$listing_before" ]]; then
    fail "SIG$signal during a batch's planning changed the files"
  fi
done

# --- Batch files that would take the parser's stack or the machine's memory:
# refused as usage errors, under a limit of 512 MiB of address space.
{
  echo '[[import]]'
  printf '['
  for ((i = 0; i < 50000; i++)); do printf 'a.'; done
  echo 'a]'
} >"$workdir/deep.toml"
truncate -s 400M "$workdir/huge.toml"
# A sanitizer's build reserves more address space than that at start: it
# runs them without the limit.
limit=(ulimit -v 524288)
if ! ("${limit[@]}" && exec "$program" --version) >/dev/null 2>&1; then
  echo "note: the program cannot start with ${limit[*]}; batch files checked without it" >&2
  limit=(true)
fi
for name in deep huge; do
  status=0
  ("${limit[@]}" && exec "$program" --batch "$workdir/$name.toml" --dry-run) >/dev/null \
    2>"$workdir/$name.err" || status=$?
  if [[ $status -ne 2 ]] || ! grep -q "$name.toml" "$workdir/$name.err"; then
    fail "a $name batch file: exit status $status, expected 2 naming the file: $(cat -- "$workdir/$name.err")"
  fi
done

# --- Two imports that cross, started together: A into B and B into A. Each
# locks both files in one order, so one waits for the other and both end
# imported; locking each its own target first, each could hold what the
# other waits for, and both would give up after five seconds.
# Identifiers and block stay where they are, so either file, imported or
# not, serves as the other's source; a region of 16 MiB makes each run hold
# its locks long enough for the other to meet them.
"$fixture" "$workdir/files" 16 >/dev/null
dir=$workdir/files/append
mapfile -t options <"$dir/options.txt"
source_options=("${options[@]}")
offset1=
for ((i = 0; i < ${#source_options[@]}; i += 2)); do
  case ${source_options[i]} in
    --offset1) offset1=${source_options[i + 1]} ;;
    --ident1) ident1=${source_options[i + 1]} ;;
  esac
done
for ((i = 0; i < ${#source_options[@]}; i += 2)); do
  case ${source_options[i]} in
    --offset2) source_options[i + 1]=$offset1 ;;
    --ident2) source_options[i + 1]=$ident1 ;;
  esac
done
for round in 1 2 3; do
  for name in a b; do
    cp -- "$dir/source.bin" "$workdir/$name.bin"
    # The stored length just past the file's end, so that each import
    # appends its region instead of growing the file by hundreds of MiB.
    length=$(($(stat -c %s -- "$workdir/$name.bin") + 1))
    printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((length & 255)) $((length >> 8 & 255)) \
      $((length >> 16 & 255)) $((length >> 24 & 255)))" |
      dd of="$workdir/$name.bin" bs=1 seek=8 conv=notrunc status=none
  done
  # The test holds both files while the two start, then lets go of B and,
  # a moment later, of A: an import that locks its target first takes B and
  # waits for A, which the other, locking its own target first, may take
  # in the meantime. Locking in one order, both wait for the same file.
  exec 8<"$workdir/a.bin" 9<"$workdir/b.bin"
  flock -x 8
  flock -x 9
  "$program" --file1 "$workdir/a.bin" --file2 "$workdir/b.bin" "${source_options[@]}" 8<&- 9<&- \
    >/dev/null 2>"$workdir/ab.err" &
  ab=$!
  "$program" --file1 "$workdir/b.bin" --file2 "$workdir/a.bin" "${source_options[@]}" 8<&- 9<&- \
    >/dev/null 2>"$workdir/ba.err" &
  ba=$!
  sleep 0.3
  exec 9<&-
  sleep 0.1
  exec 8<&-
  wait_status "$ab"
  ab_status=$status
  wait_status "$ba"
  if [[ $ab_status -ne 0 || $status -ne 0 ]]; then
    fail "crossing imports, round $round: A into B ended $ab_status ($(cat -- "$workdir/ab.err")), B into A $status ($(cat -- "$workdir/ba.err"))"
  fi
done
if [[ -n $(journals_in "$workdir") ]]; then
  fail "a journal was left"
fi

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
rm -rf -- "$workdir"
echo "every check held"
