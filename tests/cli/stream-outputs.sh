#!/usr/bin/env bash
# Standard streams as outputs and inputs: --patch-out - writes the very
# bytes of the file patch to standard output (checked by decoding it with
# xdelta3), the summary to standard error, and nothing on a refusal; it is
# refused on a terminal (a pseudo-terminal made by Python's pty module),
# with --json and with --batch. --batch - reads the batch from standard input
# as it would from a file, up to the same bound. The patch is created with
# 0666 less the umask, the undo record owner-only.
#
#   stream-outputs.sh PELLUX_IMPORT XDELTA3 WORKDIR
set -euo pipefail
# The last command of a pipe runs in this shell, so that run_status sets status.
shopt -s lastpipe

program=$1
xdelta3=$2
workdir=$3
# shellcheck source=tests/cli/process-helpers.sh
source "$(dirname -- "${BASH_SOURCE[0]}")/process-helpers.sh"

rm -rf -- "$workdir"
mkdir -p -- "$workdir"
workdir=$(cd -- "$workdir" && pwd -P)
make_small_import
cd -- "$workdir"

# A fresh copy of the target as it was, at $1.
fresh_target() {
  rm -f -- "$1"
  cp -- "$workdir/target.before" "$1"
}

run_status() {
  status=0
  "$@" || status=$?
}

# The patch to standard output is the patch to a file, with a dry run and
# with an import; decoded, it gives the imported target.
for mode in dry-run import; do
  extra=()
  [[ $mode == dry-run ]] && extra=(--dry-run)
  fresh_target to-file.bin
  rm -f -- file.vcdiff
  run_status "$program" --file1 source.bin --file2 to-file.bin "${import_options[@]}" "${extra[@]}" \
    --patch-out file.vcdiff >file.out 2>file.err
  [[ $status -eq 0 ]] || fail "$mode: the patch to a file ended with $status: $(cat file.err)"
  fresh_target to-stdout.bin
  run_status "$program" --file1 source.bin --file2 to-stdout.bin "${import_options[@]}" "${extra[@]}" \
    --patch-out - >stdout.vcdiff 2>stdout.err
  [[ $status -eq 0 ]] || fail "$mode: the patch to standard output ended with $status: $(cat stdout.err)"
  same_file file.vcdiff stdout.vcdiff || fail "$mode: the patch on standard output is not the file's patch"
  same_file to-file.bin to-stdout.bin || fail "$mode: the target differs with the patch on standard output"
  grep -q 'Patch written: to standard output' stdout.err || fail "$mode: no summary on standard error"
  rm -f -- decoded.bin
  "$xdelta3" -d -s target.before stdout.vcdiff decoded.bin || fail "$mode: xdelta3 refused the patch"
  if [[ $mode == import ]]; then
    same_file decoded.bin to-stdout.bin || fail "$mode: the decoded patch is not the imported target"
  fi
done

# A refusal writes nothing to standard output.
fresh_target refused.bin
run_status "$program" --file1 source.bin --file2 refused.bin "${import_options[@]}" --ident1 0BADF00D \
  --patch-out - >refused.out 2>refused.err
[[ $status -eq 1 ]] || fail "a refused import with --patch-out - ended with $status"
[[ ! -s refused.out ]] || fail "a refused import wrote to standard output"

# Usage errors: with --json, and on a terminal, where the patch's bytes
# would only garble the screen.
fresh_target usage.bin
run_status "$program" --file1 source.bin --file2 usage.bin "${import_options[@]}" --json --patch-out - \
  >usage.out 2>usage.err
[[ $status -eq 2 ]] || fail "--patch-out - with --json ended with $status"
[[ ! -s usage.out ]] || fail "--patch-out - with --json wrote to standard output"
run_status "$program" --file1 source.bin --file2 usage.bin "${import_options[@]}" --patch-out - >&- 2>closed.err
[[ $status -eq 2 ]] || fail "--patch-out - with standard output closed ended with $status"
grep -q 'which is closed' closed.err || fail "--patch-out - with standard output closed: $(cat closed.err)"
if command -v python3 >/dev/null; then
  run_status python3 -c 'import os, pty, sys; sys.exit(os.waitstatus_to_exitcode(pty.spawn(sys.argv[1:])))' \
    "$program" --file1 source.bin --file2 usage.bin "${import_options[@]}" --patch-out - </dev/null >tty.said
  [[ $status -eq 2 ]] || fail "--patch-out - on a terminal ended with $status: $(cat tty.said)"
  grep -q 'is a terminal' tty.said || fail "--patch-out - on a terminal did not say why: $(cat tty.said)"
else
  echo "python3 not found: the terminal case is not checked"
fi
same_file usage.bin target.before || fail "a usage error changed the target"

# --batch - reads what --batch FILE reads, paths relative to the current
# folder, and names standard input in its messages.
fresh_target batch-target.bin
cat >batch.toml <<EOF
[[import]]
file1 = "source.bin"
file2 = "batch-target.bin"
offset1 = "${import_options[1]}"
size1 = "${import_options[3]}"
offset2 = "${import_options[5]}"
ident1 = "${import_options[7]}"
ident2 = "${import_options[9]}"
EOF
run_status "$program" --batch batch.toml --dry-run >from-file.out 2>from-file.err
[[ $status -eq 0 ]] || fail "the batch file's dry run ended with $status: $(cat from-file.err)"
run_status "$program" --batch - --dry-run <batch.toml >from-stdin.out 2>from-stdin.err
[[ $status -eq 0 ]] || fail "the piped batch's dry run ended with $status: $(cat from-stdin.err)"
same_file from-file.out from-stdin.out || fail "the piped batch's summary is not the batch file's"
run_status "$program" --batch - <batch.toml >/dev/null 2>from-stdin.err
[[ $status -eq 0 ]] || fail "the piped batch ended with $status: $(cat from-stdin.err)"
same_file batch-target.bin to-stdout.bin || fail "the piped batch did not import as a single import does"
# A batch writes one patch per target, which one stream cannot hold.
fresh_target batch-target.bin
run_status "$program" --batch batch.toml --patch-out - >batch-patch.out 2>batch-patch.err
[[ $status -eq 2 ]] || fail "--patch-out - with --batch ended with $status"
[[ ! -s batch-patch.out ]] || fail "--patch-out - with --batch wrote to standard output"
grep -q 'one per target' batch-patch.err || fail "--patch-out - with --batch did not say why: $(cat batch-patch.err)"
same_file batch-target.bin target.before || fail "--patch-out - with --batch changed the target"
printf '[[import]]\nfile9 = "x"\n' | run_status "$program" --batch - >/dev/null 2>malformed.err
[[ $status -eq 2 ]] || fail "a malformed piped batch ended with $status"
grep -q '^pellux-import: standard input, line 2: unknown key' malformed.err ||
  fail "a malformed piped batch is not named standard input: $(cat malformed.err)"

# A piped batch past 16 MiB is refused after reading one byte too many, so
# an endless stream ends too.
limit=$((16 << 20))
head -c $((limit + 1)) /dev/zero | run_status "$program" --batch - >/dev/null 2>large.err
[[ $status -eq 2 ]] || fail "a piped batch of 16 MiB + 1 ended with $status"
grep -q "standard input: $((limit + 1)) bytes or more" large.err || fail "too large a batch: $(cat large.err)"
head -c "$limit" /dev/zero | run_status "$program" --batch - >/dev/null 2>limit.err
[[ $status -eq 2 ]] || fail "a piped batch of 16 MiB ended with $status"
grep -q 'bytes or more' limit.err && fail "a piped batch of exactly 16 MiB was refused as too large"
{ yes || true; } | run_status "$program" --batch - >/dev/null 2>endless.err
[[ $status -eq 2 ]] || fail "an endless piped batch ended with $status"

# A patch is shared as any new file is; an undo record holds the target's
# old bytes and stays its owner's.
for mask in 022 077; do
  fresh_target modes.bin
  rm -f -- modes.vcdiff modes.undo
  status=0
  (
    umask "$mask"
    exec "$program" --file1 source.bin --file2 modes.bin "${import_options[@]}" --patch-out modes.vcdiff \
      --undo-record modes.undo >/dev/null 2>modes.err
  ) || status=$?
  [[ $status -eq 0 ]] || fail "umask $mask: the import ended with $status: $(cat modes.err)"
  expected=$(printf '%o' $((0666 & ~0$mask)))
  [[ $(stat -c %a modes.vcdiff) == "$expected" ]] ||
    fail "umask $mask: the patch has mode $(stat -c %a modes.vcdiff), not $expected"
  [[ $(stat -c %a modes.undo) == 600 ]] || fail "umask $mask: the undo record has mode $(stat -c %a modes.undo)"
done

if ((failures > 0)); then
  echo "$failures check(s) failed; files kept in $workdir" >&2
  exit 1
fi
rm -rf -- "$workdir"
