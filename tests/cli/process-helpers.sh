# shellcheck shell=bash
# Helpers shared by the tests that start real pellux-import processes
# (kill-import.sh, race-imports.sh, non-regular-files.sh); sourced, not run.

# Nanoseconds since the epoch.
now_ns() {
  date +%s%N
}

# A count of nanoseconds as seconds, for sleep and for reports.
seconds_of() {
  local ns=$1
  printf '%d.%09d' "$((ns / 1000000000))" "$((ns % 1000000000))"
}

# Milliseconds, for reports.
ms_of() {
  local ns=$1
  printf '%d ms' "$((ns / 1000000))"
}

# Failures are counted, not fatal at once, so that one run shows every case
# that went wrong; finish() turns them into the exit status.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Whether two files hold the same bytes, their lengths included.
same_file() {
  cmp -s -- "$1" "$2"
}

# Which of the two files a run may leave $1 is: "original" (as $original) or
# "imported" (as $imported), both set by the sourcing script; "neither" when
# it is neither.
# shellcheck disable=SC2154 # original and imported come from the sourcing script
which_file() {
  if same_file "$1" "$original"; then
    echo original
  elif same_file "$1" "$imported"; then
    echo imported
  else
    echo neither
  fi
}

# Journals of pellux-import left anywhere in a folder, one a line.
journals_in() {
  find "$1" -name '*.pellux-journal' -print
}

# Waits for a background process and leaves its exit status in `status`,
# never tripping set -e on a status other than 0. (Not usable as $(...): a
# subshell cannot wait for its parent's children.) The shell's own "Killed"
# notice for a process the test killed on purpose is kept out of the log.
# shellcheck disable=SC2034 # `status` is read by the scripts that source this file
wait_status() {
  status=0
  { wait "$1"; } 2>/dev/null || status=$?
}

# Waits (up to about 10 s) until process $1 catches SIGHUP, SIGINT and
# SIGTERM, so that a signal sent next meets the program's own handler and not
# the default action of a process still starting (under load, a run can take
# longer to get there than a short delay). Linux only (/proc/PID/status);
# returns at once elsewhere, or once the process is gone.
wait_for_stop_handlers() {
  local pid=$1 mask tries
  for ((tries = 0; tries < 10000; tries++)); do
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 0
    [[ -n $mask ]] || return 0
    if (((16#$mask & 0x4003) == 0x4003)); then
      return 0
    fi
    sleep 0.001
  done
}

# Writes into $workdir the small import that works between two regular files
# (the one ProgramRuns.cmake makes): source.bin and target.bin, and copies of
# both as they were (source.before, target.before). Sets source_file,
# target_file, and import_options: the options of that import but the files.
# shellcheck disable=SC2034,SC2154 # workdir comes from, and the rest goes to, the sourcing script
make_small_import() {
  source_file=$workdir/source.bin
  target_file=$workdir/target.bin
  printf 'ABCDxxxxABCDxxxxxxxx\001\001' >"$source_file"
  printf 'tttttttt\001\001' >"$target_file"
  cp -- "$source_file" "$workdir/source.before"
  cp -- "$target_file" "$workdir/target.before"
  import_options=(--offset1 1 --size1 40 --offset2 1 --ident1 41424344 --ident2 61626364)
}
