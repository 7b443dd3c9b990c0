#!/usr/bin/env bash
# Proves, with real processes run as two throwaway users, that a journal one
# user leaves beside another user's file in a shared folder (mode 1777) is
# never applied: the owner's import and --recover refuse it (exit 1,
# untrusted_journal), write nothing and leave it where it is; so does root.
# A journal the file's owner left is applied by the owner, and by root.
#
#   other-users-journals.sh PELLUX_IMPORT MAKE_LEFT_JOURNAL
#
# Needs root to create the users (useradd) and run as them (runuser); exits
# 77 (skipped) without.
set -euo pipefail

program=$1
make_journal=$2

if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: needs root, to create two throwaway users and run pellux-import as each"
  exit 77
fi
for tool in useradd userdel runuser; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

planter=pxa$$
owner=pxb$$
workdir=$(mktemp -d)
cleanup() {
  userdel "$planter" 2>/dev/null || true
  userdel "$owner" 2>/dev/null || true
  rm -rf -- "$workdir"
}
trap cleanup EXIT
useradd --no-create-home --no-user-group --shell /usr/sbin/nologin "$planter"
useradd --no-create-home --no-user-group --shell /usr/sbin/nologin "$owner"
# The programs must be reachable by both users, wherever the build lies.
cp -- "$program" "$make_journal" "$workdir/"
program=$workdir/$(basename -- "$program")
make_journal=$workdir/$(basename -- "$make_journal")
chmod 755 -- "$workdir" "$program" "$make_journal"

shared=$workdir/shared
mkdir -m 1777 -- "$shared"
target=$shared/t.bin
journal=$target.pellux-journal
head -c 65536 /dev/urandom >"$workdir/original.bin"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Runs pellux-import as user $1 with the rest as arguments; leaves its exit
# status in `status` and its JSON in `json`.
run_as() {
  local user=$1
  shift
  status=0
  json=$(runuser -u "$user" -- "$program" --json "$@" 2>"$workdir/err") || status=$?
}

expect_refused() {
  local what=$1
  [[ $status -eq 1 ]] || fail "$what: exit $status, not 1 ($(cat "$workdir/err"))"
  grep -Eq '"kind": ?"untrusted_journal"' <<<"$json" || fail "$what: not untrusted_journal: $json"
  cmp -s -- "$target" "$workdir/before.bin" || fail "$what: the target changed"
  [[ -f $journal ]] || fail "$what: the journal is gone"
}

fresh_target() {
  rm -f -- "$target" "$journal"
  cp -- "$workdir/original.bin" "$target"
  chown "$owner" -- "$target"
  chmod 644 -- "$target"
}

# Another user plants a journal beside the owner's file.
fresh_target
runuser -u "$planter" -- "$make_journal" "$target"
cp -- "$target" "$workdir/before.bin"
run_as "$owner" --recover --file2 "$target"
expect_refused "the owner's --recover of a planted journal"
run_as "$owner" --file1 "$workdir/original.bin" --file2 "$target" --offset1 1 --size1 16 --offset2 200
expect_refused "the owner's import with a planted journal"
run_as root --recover --file2 "$target"
expect_refused "root's --recover of a journal neither root's nor the file's owner's"

# The owner's own interrupted import: undone by the owner, and by root.
for runner in "$owner" root; do
  fresh_target
  runuser -u "$owner" -- "$make_journal" "$target" --interrupt
  run_as "$runner" --recover --file2 "$target"
  [[ $status -eq 0 ]] || fail "$runner's --recover of the owner's journal: exit $status ($(cat "$workdir/err"))"
  cmp -s -- "$target" "$workdir/original.bin" || fail "$runner's --recover did not put the file back"
  [[ ! -e $journal ]] || fail "$runner's --recover left the journal"
done

if [[ $failures -ne 0 ]]; then
  exit 1
fi
echo "every journal of another user refused, every journal of the file's owner applied"
