#!/usr/bin/python3
"""Cuts the power under a real pellux-import at every moment that matters.

    powercut.py PELLUX_IMPORT MAKE_KILL_FIXTURE WORKDIR [--layout NAME]...
                [--seed N] [--random-subsets K] [--write-step W] [--keep]

For each layout (appended, over, batch, undo, and appended-large, whose
region is too large for its journal to carry what it leaves in the target:
all unless named), the run is
made once on a file system that records every change (forgetfs.py, mounted
on WORKDIR/mnt). Then, for every cut point of that run (after every sync,
create, removal and rename, and every W-th write: crashmodel.py) and for each
choice of the unsynced changes the cut keeps (none, all, and K random subsets
drawn from the seed), the state the cut leaves is rebuilt under the same
mount, and
  1. `pellux-import --recover --file2 T` runs on every target T: each must
     end 0, every target must then be, byte for byte, as it was before the
     run or as the finished run left it (all the same one; the finished one
     after a cut that followed the run's last change, when it had said it was
     done), and no journal and no commit marker may be left;
  2. from the same state rebuilt again, the run itself is made again, as a
     user would after the cut: it must end as the same run ends on plain
     disk from what recovery found (its exit status and every target's
     bytes), with no journal and no commit marker left.
Prints what it tried and every failure (the cut point, what the cut kept,
what was found); ends 1 on any failure, 77 (skipped) when /dev/fuse is
missing, 0 otherwise. WORKDIR is emptied first and removed when all held
(unless --keep).
"""

import argparse
import collections
import hashlib
import os
import shutil
import subprocess
import sys
import time

import crashmodel

HERE = os.path.dirname(os.path.abspath(__file__))
SKIPPED = 77
RUN_TIMEOUT = 60
LEFT_OVER_PARTS = (".pellux-journal", ".pellux-batch-")


def digest(data):
    return hashlib.sha256(data).hexdigest()[:12]


class Layout:
    """A run of pellux-import: the files it starts from (name -> bytes, all
    on the mount), the targets it writes, and its command line in a folder."""

    def __init__(self, name, files, targets, command):
        self.name = name
        self.files = files
        self.targets = targets
        self.command = command  # (program, folder, outside) -> argument list


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def fixture_options(folder):
    with open(os.path.join(folder, "options.txt"), encoding="utf-8") as options:
        return [line.rstrip("\n") for line in options if line.strip()]


def make_layouts(program, fixture_folder, large_fixture_folder, outside):
    """The five layouts, from make-kill-fixture's files in `fixture_folder`
    (and, for appended-large, in `large_fixture_folder`); files that must not
    be on the mount (a batch file, an undo record) go to `outside`."""
    over = os.path.join(fixture_folder, "over")
    append = os.path.join(fixture_folder, "append")

    def single(name, folder):
        options = fixture_options(folder)
        return Layout(
            name,
            {"source.bin": read_bytes(os.path.join(folder, "source.bin")),
             "target.bin": read_bytes(os.path.join(folder, "target.bin"))},
            ["target.bin"],
            lambda prog, at, out: [prog, "--file1", os.path.join(at, "source.bin"),
                                   "--file2", os.path.join(at, "target.bin"), *options],
        )

    def batch_command(prog, at, out):
        # One import over existing bytes, one appended: a rollback writes
        # saved bytes back into the first and cuts the second.
        lines = []
        for source, target, options in (("source-over.bin", "one.bin", fixture_options(over)),
                                        ("source-append.bin", "two.bin", fixture_options(append))):
            lines.append("[[import]]")
            lines.append(f'file1 = "{os.path.join(at, source)}"')
            lines.append(f'file2 = "{os.path.join(at, target)}"')
            for k in range(0, len(options), 2):
                lines.append(f'{options[k][2:]} = "{options[k + 1]}"')
            lines.append("")
        path = os.path.join(out, "batch-" + digest(at.encode()) + ".toml")
        with open(path, "w", encoding="utf-8") as batch:
            batch.write("\n".join(lines))
        return [prog, "--batch", path]

    batch = Layout(
        "batch",
        {"source-over.bin": read_bytes(os.path.join(over, "source.bin")),
         "one.bin": read_bytes(os.path.join(over, "target.bin")),
         "source-append.bin": read_bytes(os.path.join(append, "source.bin")),
         "two.bin": read_bytes(os.path.join(append, "target.bin"))},
        ["one.bin", "two.bin"],
        batch_command,
    )

    # The undo of the import over existing bytes: its record made on plain
    # disk, the run starting from the file that import left.
    record_folder = os.path.join(outside, "record")
    os.makedirs(record_folder)
    shutil.copy(os.path.join(over, "source.bin"), record_folder)
    shutil.copy(os.path.join(over, "target.bin"), record_folder)
    record = os.path.join(outside, "over.undo")
    made = subprocess.run([program, "--file1", os.path.join(record_folder, "source.bin"),
                           "--file2", os.path.join(record_folder, "target.bin"),
                           "--undo-record", record, *fixture_options(over)],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT, check=False)
    if made.returncode != 0:
        raise RuntimeError(f"the import that makes the undo record failed: {made.stderr}")
    undo = Layout(
        "undo",
        {"target.bin": read_bytes(os.path.join(record_folder, "target.bin"))},
        ["target.bin"],
        lambda prog, at, out: [prog, "--undo", record, "--file2", os.path.join(at, "target.bin")],
    )
    return [single("appended", append), single("over", over), batch, undo,
            single("appended-large", os.path.join(large_fixture_folder, "append"))]


def run(argv):
    try:
        done = subprocess.run(argv, capture_output=True, text=True, timeout=RUN_TIMEOUT, check=False)
        return done.returncode, " / ".join((done.stderr or done.stdout).strip().splitlines())
    except subprocess.TimeoutExpired:
        return None, f"still running after {RUN_TIMEOUT} s"


def left_over(folder):
    return sorted(name for name in os.listdir(folder) if any(part in name for part in LEFT_OVER_PARTS))


def targets_in(folder, layout):
    return [read_bytes(os.path.join(folder, name)) if os.path.exists(os.path.join(folder, name)) else None
            for name in layout.targets]


class Reference:
    """What the run does on plain disk: from the files as they were
    ("before") it ends 0 with the targets "after"; made again from there,
    it ends as `again` says."""

    def __init__(self, program, layout, folder, outside):
        os.makedirs(folder)
        self.before = [layout.files[name] for name in layout.targets]
        put_files(layout.files, folder)
        status, said = run(layout.command(program, folder, outside))
        if status != 0:
            raise RuntimeError(f"{layout.name}: the run on plain disk ended {status}: {said}")
        self.after = targets_in(folder, layout)
        status, _ = run(layout.command(program, folder, outside))
        self.again = {"before": (0, self.after), "after": (status, targets_in(folder, layout))}

    def which(self, targets):
        if targets == self.before:
            return "before"
        if targets == self.after:
            return "after"
        return None

    def describe(self, targets, layout):
        parts = []
        for name, found, before, after in zip(layout.targets, targets, self.before, self.after):
            if found is None:
                parts.append(f"{name} missing")
            elif found == before:
                parts.append(f"{name} as before")
            elif found == after:
                parts.append(f"{name} as after")
            else:
                parts.append(f"{name} neither ({len(found)} bytes, before {len(before)}, after {len(after)})")
        return ", ".join(parts)


def put_files(files, folder):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)


class Mount:
    """forgetfs.py serving `backing` at `mountpoint`, logging to `log`."""

    def __init__(self, backing, mountpoint, log, blobs):
        self.mountpoint = mountpoint
        self.log = log
        self.blobs = blobs
        self.output = open(log + ".server", "w", encoding="utf-8")  # pylint: disable=consider-using-with
        self.server = subprocess.Popen(  # pylint: disable=consider-using-with
            [sys.executable, os.path.join(HERE, "forgetfs.py"), backing, mountpoint, log, blobs],
            stdout=self.output, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not os.path.ismount(mountpoint):
            if self.server.poll() is not None or time.monotonic() > deadline:
                self.close()
                with open(log + ".server", encoding="utf-8") as said:
                    raise RuntimeError(f"forgetfs.py did not mount {mountpoint}: {said.read().strip()}")
            time.sleep(0.05)

    def log_size(self):
        return os.path.getsize(self.log)

    def close(self):
        if os.path.ismount(self.mountpoint):
            subprocess.run(["fusermount3", "-u", self.mountpoint], check=False)
        try:
            self.server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.output.close()


def describe_record(record, names):
    op = record["op"]
    if op in ("create", "unlink"):
        return f"{op} {record['name']}"
    if op == "rename":
        return f"rename {record['old']} to {record['new']}"
    if op == "fsyncdir":
        return "sync of the folder"
    name = names.get(record.get("ino"), f"ino {record.get('ino')}")
    if op == "write":
        return f"write of {record['len']} bytes at {record['off']} into {name}"
    if op == "truncate":
        return f"length of {name} set to {record['size']}"
    if op == "fsync":
        return f"{'fdatasync' if record['data'] else 'fsync'} of {name}"
    return f"{op} of {name}"


def describe_kept(label, kept, point, names):
    """What a cut keeps of the unsynced changes, in a few words."""
    if not label.startswith("random"):
        return f"{label} of its {len(point.unsynced)} unsynced changes"
    changes = [describe_record(record, names) for index, record in point.unsynced if index in kept]
    if len(changes) > 3:
        per_file = collections.Counter(
            names.get(record.get("ino"), "the folder") if record["op"] in crashmodel.FILE_OPS else "the folder"
            for index, record in point.unsynced if index in kept)
        changes = [f"{count} of {name}" for name, count in sorted(per_file.items())]
    return f"{label}, {len(kept)} of {len(point.unsynced)} unsynced changes ({'; '.join(changes) or 'none'})"


class Trial:
    """Runs one layout on the mount and tries every state its cuts leave."""

    def __init__(self, args, mount, backing, outside):
        self.args = args
        self.mount = mount
        self.backing = backing
        self.outside = outside
        self.failures = []
        self.states = 0

    def fail(self, layout, where, kept, found):
        self.failures.append(f"{layout.name}: cut after {where}, keeping {kept}: {found}")

    def layout(self, layout, reference):
        program = self.args.program
        mnt = self.mount.mountpoint
        initial = crashmodel.Image()
        for number, (name, data) in enumerate(sorted(layout.files.items()), 2):
            initial.entries[name] = number
            initial.contents[number] = data
            initial.modes[number] = 0o644
        crashmodel.write_folder(initial, self.backing)
        start = self.mount.log_size()
        status, said = run(layout.command(program, mnt, self.outside))
        if status != 0:
            self.failures.append(f"{layout.name}: the recorded run ended {status}: {said}")
            return
        records = crashmodel.read_log(self.mount.log, start)
        with open(self.mount.blobs, "rb") as blobs_file:
            blobs = blobs_file.read()
        names = {ino: name for name, ino in initial.entries.items()}
        names.update({r["ino"]: r["name"] for r in records if r["op"] == "create"})
        counts = collections.Counter(r["op"] for r in records)
        points = crashmodel.cut_points(initial, records, blobs, self.args.write_step)
        seen = {}  # each state tried, and which file recovery left from it
        outcomes = collections.Counter()
        for point in points:
            where = f"#{point.index + 1} ({describe_record(point.record, names)})"
            # A cut after the run's last change comes after it said the work
            # was done: only the finished file may be found then, also from
            # a state an earlier cut left already.
            reported_done = point.index == len(records) - 1
            for label, kept in crashmodel.subsets(point, self.args.random_subsets, self.args.seed):
                state = point.state(kept, blobs)
                key = state.key()
                shown = describe_kept(label, kept, point, names)
                if key in seen:
                    if reported_done and seen[key] not in ("after", "failed"):
                        self.fail(layout, where, shown, self.NOT_DONE)
                    continue
                seen[key] = self.try_state(layout, reference, state, where, shown, reported_done)
                outcomes[seen[key]] += 1
        self.states += len(seen)
        summary = ", ".join(f"{count} {op}" for op, count in sorted(counts.items()))
        found = ", ".join(f"{count} {what}" for what, count in sorted(outcomes.items()))
        print(f"{layout.name}: {len(records)} operations ({summary}); {len(points)} cut points, "
              f"{len(seen)} distinct states; recovered to: {found}", flush=True)

    NOT_DONE = "the run had said it was done, yet --recover left the file as it was"

    def try_state(self, layout, reference, state, where, kept, reported_done):
        """Recovery, then the run again, from `state`; returns which file
        recovery left (or "failed"). With `reported_done` the run had ended
        saying it was done, so recovery must leave the finished file."""
        program = self.args.program
        mnt = self.mount.mountpoint
        crashmodel.write_folder(state, self.backing)
        for name in layout.targets:
            status, said = run([program, "--recover", "--file2", os.path.join(mnt, name)])
            if status != 0:
                self.fail(layout, where, kept, f"--recover of {name} ended {status}: {said}")
                return "failed"
        targets = targets_in(self.backing, layout)
        recovered = reference.which(targets)
        if recovered is None:
            self.fail(layout, where, kept, f"after --recover: {reference.describe(targets, layout)}")
            return "failed"
        if reported_done and recovered != "after":
            self.fail(layout, where, kept, self.NOT_DONE)
            return "failed"
        if left := left_over(self.backing):
            self.fail(layout, where, kept, f"after --recover, left behind: {', '.join(left)}")
            return "failed"

        crashmodel.write_folder(state, self.backing)
        status, said = run(layout.command(program, mnt, self.outside))
        expected_status, expected_targets = reference.again[recovered]
        targets = targets_in(self.backing, layout)
        if status != expected_status:
            self.fail(layout, where, kept,
                      f"the run made again ended {status} (on plain disk {expected_status}): {said}")
            return "failed"
        if targets != expected_targets:
            self.fail(layout, where, kept,
                      f"the run made again left {reference.describe(targets, layout)}, not what it leaves on plain disk")
            return "failed"
        if left := left_over(self.backing):
            self.fail(layout, where, kept, f"after the run made again, left behind: {', '.join(left)}")
            return "failed"
        return recovered


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("fixture")
    parser.add_argument("workdir")
    parser.add_argument("--layout", action="append", choices=["appended", "over", "batch", "undo", "appended-large"])
    parser.add_argument("--seed", type=int, default=int(os.environ.get("PELLUX_POWERCUT_SEED", "20")))
    parser.add_argument("--random-subsets", type=int, default=3)
    parser.add_argument("--write-step", type=int, default=4)
    parser.add_argument("--keep", action="store_true", help="keep WORKDIR")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)

    if not os.path.exists("/dev/fuse"):
        print("SKIPPED: /dev/fuse is missing, so no power cut can be modelled here")
        return SKIPPED
    try:
        import pyfuse3  # noqa: F401 pylint: disable=import-outside-toplevel,unused-import
    except ImportError:
        print(f"FAIL: {sys.executable} has no pyfuse3: install python3-pyfuse3 and fuse3 (scripts/install-deps.sh)")
        return 1

    workdir = os.path.abspath(args.workdir)
    # A run stopped on its way (a timeout, say) may have left its mount.
    if os.path.isdir(os.path.join(workdir, "mnt")):
        subprocess.run(["fusermount3", "-u", "-z", os.path.join(workdir, "mnt")], check=False, capture_output=True)
    shutil.rmtree(workdir, ignore_errors=True)
    backing, mnt, outside = (os.path.join(workdir, part) for part in ("backing", "mnt", "outside"))
    for folder in (backing, mnt, outside):
        os.makedirs(folder)
    try:
        probe = os.path.join(backing, "probe")
        with open(probe, "wb"):
            pass
        os.setxattr(probe, crashmodel.INO_ATTRIBUTE, b"1")
        os.unlink(probe)
    except OSError as error:
        print(f"FAIL: {backing} takes no user extended attributes, where each file's number is kept: {error}")
        return 1
    fixture = os.path.join(workdir, "fixture")
    subprocess.run([args.fixture, fixture, "1"], check=True, capture_output=True)
    # A region of 9 MiB: more than a journal's post-image covers (8 MiB), so
    # the journal's removal is made durable by a folder sync instead.
    large_fixture = os.path.join(workdir, "fixture-large")
    subprocess.run([args.fixture, large_fixture, "9"], check=True, capture_output=True)
    layouts = [layout for layout in make_layouts(args.program, fixture, large_fixture, outside)
                if not args.layout or layout.name in args.layout]
    print(f"seed {args.seed} (--seed repeats it); {args.random_subsets} random subsets a cut point; "
          f"a cut after every {args.write_step}th write", flush=True)

    begin = time.monotonic()
    mount = Mount(backing, mnt, os.path.join(workdir, "log"), os.path.join(workdir, "blobs"))
    try:
        trial = Trial(args, mount, backing, outside)
        for layout in layouts:
            reference = Reference(args.program, layout, os.path.join(workdir, "plain", layout.name), outside)
            trial.layout(layout, reference)
    finally:
        mount.close()
    print(f"{trial.states} states tried in {time.monotonic() - begin:.0f} s; {len(trial.failures)} failed")
    for failure in trial.failures:
        print(f"FAIL: {failure}")
    if trial.failures:
        print(f"files kept in {workdir}")
        return 1
    if not args.keep:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
