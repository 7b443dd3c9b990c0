"""Every state a power cut could leave, rebuilt from forgetfs.py's log.

The model is that of a disk with a write cache and a file system that orders
nothing it was not asked to: a power cut keeps each file's content as of its
last fsync or fdatasync and the folder's entries as of its last folder sync
(fsyncdir). Any of the changes made since then may have been written back
before the cut as well, each on its own: a cut keeps the synced state plus
any subset of the unsynced changes (writes and length changes of each file,
creates, removals and renames of the folder), applied in the order they were
made. Keeping none of them is the harshest cut, keeping all of them the same
as killing the program there.

One flat folder is modelled (forgetfs.py serves no other). Permission bits
are taken as they stand at the cut: the program sets them when it creates a
file, with the create.
"""

import hashlib
import json
import os
import random

# Where forgetfs.py keeps each backing file's number.
INO_ATTRIBUTE = "user.forgetfs.ino"

FILE_OPS = ("write", "truncate")
FOLDER_OPS = ("create", "unlink", "rename")


class Image:
    """The flat folder: its entries (name -> ino), each file's bytes and
    permission bits."""

    def __init__(self, entries=None, contents=None, modes=None):
        self.entries = dict(entries or {})
        self.contents = dict(contents or {})
        self.modes = dict(modes or {})

    def key(self):
        """Equal for two images that hold the same files under the same names."""
        digest = hashlib.sha256()
        for name in sorted(self.entries):
            ino = self.entries[name]
            digest.update(f"{name}\0{ino}\0{self.modes.get(ino, 0)}\0".encode())
            digest.update(hashlib.sha256(self.contents.get(ino, b"")).digest())
        return digest.hexdigest()


def write_folder(image, folder):
    """Makes `folder` hold exactly the files of `image`, each with its number.
    Nothing may be open on the mount that serves it."""
    for name in os.listdir(folder):
        os.unlink(os.path.join(folder, name))
    for name, ino in image.entries.items():
        path = os.path.join(folder, name)
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        try:
            os.write(descriptor, image.contents.get(ino, b""))
            os.fchmod(descriptor, image.modes.get(ino, 0o644))
        finally:
            os.close(descriptor)
        os.setxattr(path, INO_ATTRIBUTE, str(ino).encode())


def apply_file_op(content, record, blobs):
    if record["op"] == "write":
        data = blobs[record["at"] : record["at"] + record["len"]]
        off = record["off"]
        if len(content) < off:
            content.extend(bytes(off - len(content)))
        content[off : off + len(data)] = data
    elif record["op"] == "truncate":
        size = record["size"]
        if size < len(content):
            del content[size:]
        else:
            content.extend(bytes(size - len(content)))


def apply_folder_op(entries, record):
    op = record["op"]
    if op == "create":
        entries.setdefault(record["name"], record["ino"])
    elif op == "unlink":
        if entries.get(record["name"]) == record["ino"]:
            del entries[record["name"]]
    elif op == "rename":
        if entries.get(record["old"]) == record["ino"]:
            del entries[record["old"]]
            entries[record["new"]] = record["ino"]


def read_log(log_path, start=0):
    """The records of the log from byte `start` on."""
    with open(log_path, encoding="utf-8") as log:
        log.seek(start)
        return [json.loads(line) for line in log if line.strip()]


class CutPoint:
    """A moment of the recorded run a power cut may come at, and what the
    disk holds then."""

    def __init__(self, index, record, synced, unsynced):
        self.index = index  # of the record the cut comes after
        self.record = record
        self.synced = synced  # Image: what every cut there keeps
        self.unsynced = unsynced  # [(index, record)]: what a cut there may keep too

    def state(self, kept, blobs):
        """The image a cut here leaves when it keeps the unsynced changes
        whose indices are in `kept`."""
        entries = dict(self.synced.entries)
        contents = {ino: bytearray(content) for ino, content in self.synced.contents.items()}
        for index, record in self.unsynced:
            if index not in kept:
                continue
            if record["op"] in FOLDER_OPS:
                apply_folder_op(entries, record)
            else:
                apply_file_op(contents.setdefault(record["ino"], bytearray()), record, blobs)
        return Image(entries, {ino: bytes(contents.get(ino, b"")) for ino in entries.values()}, self.synced.modes)


def is_cut_point(record, writes_seen, write_step):
    if record["op"] == "write":
        return writes_seen % write_step == 0
    return record["op"] in ("fsync", "fsyncdir", "create", "unlink", "rename", "truncate")


def cut_points(initial, records, blobs, write_step=4):
    """The cut points of a run that started from `initial`: after every sync,
    create, removal, rename and length change, after every `write_step`-th
    write, and after the last record."""
    volatile = Image(initial.entries, {ino: bytearray(c) for ino, c in initial.contents.items()}, initial.modes)
    synced_entries = dict(initial.entries)
    synced_contents = dict(initial.contents)
    unsynced_folder = []
    unsynced_files = {}
    writes_seen = 0
    points = []
    for index, record in enumerate(records):
        op = record["op"]
        if op in FOLDER_OPS:
            apply_folder_op(volatile.entries, record)
            unsynced_folder.append((index, record))
            if op == "create":
                volatile.contents[record["ino"]] = bytearray()
                volatile.modes[record["ino"]] = record["mode"]
                synced_contents[record["ino"]] = b""
        elif op in FILE_OPS:
            apply_file_op(volatile.contents[record["ino"]], record, blobs)
            unsynced_files.setdefault(record["ino"], []).append((index, record))
            writes_seen += op == "write"
        elif op == "chmod":
            volatile.modes[record["ino"]] = record["mode"]
        elif op == "fsync":
            synced_contents[record["ino"]] = bytes(volatile.contents[record["ino"]])
            unsynced_files.pop(record["ino"], None)
        elif op == "fsyncdir":
            synced_entries = dict(volatile.entries)
            unsynced_folder = []
        if is_cut_point(record, writes_seen, write_step) or index == len(records) - 1:
            unsynced = sorted(unsynced_folder + [change for changes in unsynced_files.values() for change in changes])
            synced = Image(synced_entries, synced_contents, dict(volatile.modes))
            points.append(CutPoint(index, record, synced, unsynced))
    return points


def subsets(point, tries, seed):
    """Which unsynced changes each cut at `point` keeps: none, all, the last
    alone, all but each file's first change (its header lost while later
    writes reached the disk, say), and `tries` random subsets drawn from
    `seed`, each named."""
    indices = [index for index, _ in point.unsynced]
    chosen = [("none", frozenset()), ("all", frozenset(indices))]
    if len(indices) > 1:
        firsts = {}
        for index, record in point.unsynced:
            if record["op"] in FILE_OPS:
                firsts.setdefault(record["ino"], index)
        chosen.append(("the last alone", frozenset(indices[-1:])))
        chosen.append(("all but each file's first change", frozenset(indices) - set(firsts.values())))
        draw = random.Random(f"{seed}/{point.index}")
        for k in range(tries):
            kept = frozenset(index for index in indices if draw.random() < 0.5)
            chosen.append((f"random {k + 1}", kept))
    return chosen
