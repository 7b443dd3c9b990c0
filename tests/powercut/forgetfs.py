#!/usr/bin/python3
"""A FUSE file system that records every change to what a power cut may keep.

    forgetfs.py BACKING MOUNTPOINT LOG BLOBS

Serves the files of the folder BACKING at MOUNTPOINT (one flat folder: no
subfolders, links or special files, which the program under test never makes)
and passes every operation through to BACKING. Each operation that changes what
is stored, or makes it durable, is appended to LOG as one JSON line, in the
order the operations reached the file system; the bytes of each write go to
BLOBS, the record naming where. crashmodel.py turns the log back into every
state a power cut could have left. It runs until the mount is unmounted
(fusermount3 -u MOUNTPOINT).

Records, all with "op":
  create   name, ino, mode      a new file and its folder entry
  write    ino, off, len, at    `len` bytes at `off`, stored at `at` in BLOBS
  truncate ino, size            the file's new length
  chmod    ino, mode
  fsync    ino, data            fsync (data false) or fdatasync (data true)
  fsyncdir                      the folder's entries made durable
  unlink   name, ino
  rename   old, new, ino, replaced (the ino a replaced file had, or null)

Every file is named by a number of its own, the same in every state rebuilt
from the log: it is kept in the extended attribute user.forgetfs.ino of the
backing file and reported as the file's inode number, so that a journal made
for a file in the recorded run names the same file (device and inode) when
recovery runs on a rebuilt state under the same mount. Nothing is cached by
the kernel (entries and attributes time out at once, pages are dropped on
every open), so the backing folder may be rebuilt while nothing is open.

What the kernel would do through calls this layer does not implement is
refused by the kernel or done through the ones it does: copy_file_range
comes as reads and writes, fallocate and FICLONE fail (EOPNOTSUPP), statx
reports no birth time, and O_TMPFILE, hard links, folders and symbolic links
are refused.
"""

import errno
import json
import os
import stat
import sys

import pyfuse3
import trio

from crashmodel import INO_ATTRIBUTE
RENAME_NOREPLACE = 1


def ino_of(path):
    """The number of the backing file at `path`; None when it has none."""
    try:
        return int(os.getxattr(path, INO_ATTRIBUTE, follow_symlinks=False))
    except OSError:
        return None


def set_ino(path, ino):
    os.setxattr(path, INO_ATTRIBUTE, str(ino).encode(), follow_symlinks=False)


class ForgetFs(pyfuse3.Operations):
    def __init__(self, backing, log, blobs):
        super().__init__()
        self.backing = backing
        self.log = log
        self.blobs = blobs
        self.names = {}  # ino -> name in the backing folder, as last looked up
        self.handles = {}  # fh -> (os descriptor, ino)
        self.next_fh = 1
        self.next_ino = 1 << 20  # above the numbers the driver gives its files

    # --- the record ---------------------------------------------------------

    def record(self, **fields):
        self.log.write(json.dumps(fields) + "\n")
        self.log.flush()

    # --- names and attributes -----------------------------------------------

    def path_of(self, name):
        if isinstance(name, bytes):
            name = os.fsdecode(name)
        if "/" in name or name in ("", ".", ".."):
            raise pyfuse3.FUSEError(errno.EINVAL)
        return os.path.join(self.backing, name)

    def path_of_ino(self, ino):
        name = self.names.get(ino)
        if name is None:
            raise pyfuse3.FUSEError(errno.ENOENT)
        path = self.path_of(name)
        if ino_of(path) != ino:  # renamed, removed or rebuilt since
            raise pyfuse3.FUSEError(errno.ENOENT)
        return path

    def known(self, name):
        """The number of the backing file called `name` (given one if it has
        none yet), remembered for the calls that only name the number."""
        path = self.path_of(name)
        ino = ino_of(path)
        if ino is None:
            ino = self.next_ino
            self.next_ino += 1
            set_ino(path, ino)
        self.names[ino] = os.fsdecode(name)
        return ino

    def attributes(self, path, ino):
        try:
            info = os.lstat(path)
        except OSError as error:
            raise pyfuse3.FUSEError(error.errno) from None
        entry = pyfuse3.EntryAttributes()
        entry.st_ino = ino
        entry.generation = 0
        entry.entry_timeout = 0
        entry.attr_timeout = 0
        entry.st_mode = info.st_mode
        entry.st_nlink = info.st_nlink
        entry.st_uid = info.st_uid
        entry.st_gid = info.st_gid
        entry.st_rdev = 0
        entry.st_size = info.st_size
        entry.st_blksize = 4096
        entry.st_blocks = info.st_blocks
        entry.st_atime_ns = info.st_atime_ns
        entry.st_mtime_ns = info.st_mtime_ns
        entry.st_ctime_ns = info.st_ctime_ns
        return entry

    async def lookup(self, parent_inode, name, ctx=None):
        if parent_inode != pyfuse3.ROOT_INODE:
            raise pyfuse3.FUSEError(errno.ENOENT)
        if name == b".":
            return await self.getattr(pyfuse3.ROOT_INODE)
        path = self.path_of(name)
        if not os.path.lexists(path):
            raise pyfuse3.FUSEError(errno.ENOENT)
        return self.attributes(path, self.known(name))

    async def getattr(self, inode, ctx=None):
        if inode == pyfuse3.ROOT_INODE:
            return self.attributes(self.backing, inode)
        return self.attributes(self.path_of_ino(inode), inode)

    async def setattr(self, inode, attr, fields, fh, ctx):
        path = self.path_of_ino(inode)
        if fields.update_size:
            os.truncate(path, attr.st_size)
            self.record(op="truncate", ino=inode, size=attr.st_size)
        if fields.update_mode:
            os.chmod(path, stat.S_IMODE(attr.st_mode))
            self.record(op="chmod", ino=inode, mode=stat.S_IMODE(attr.st_mode))
        if fields.update_uid or fields.update_gid:
            os.chown(path, attr.st_uid if fields.update_uid else -1, attr.st_gid if fields.update_gid else -1)
        if fields.update_atime or fields.update_mtime:
            info = os.lstat(path)
            os.utime(
                path,
                ns=(
                    attr.st_atime_ns if fields.update_atime else info.st_atime_ns,
                    attr.st_mtime_ns if fields.update_mtime else info.st_mtime_ns,
                ),
            )
        return self.attributes(path, inode)

    async def access(self, inode, mode, ctx):
        return True

    async def statfs(self, ctx):
        info = os.statvfs(self.backing)
        data = pyfuse3.StatvfsData()
        for field in ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree", "f_favail"):
            setattr(data, field, getattr(info, field))
        data.f_namemax = info.f_namemax
        return data

    async def getxattr(self, inode, name, ctx):
        raise pyfuse3.FUSEError(errno.ENODATA)

    async def listxattr(self, inode, ctx):
        return []

    async def forget(self, inode_list):
        pass

    # --- the folder ---------------------------------------------------------

    async def opendir(self, inode, ctx):
        if inode != pyfuse3.ROOT_INODE:
            raise pyfuse3.FUSEError(errno.ENOTDIR)
        return inode

    async def readdir(self, fh, start_id, token):
        names = sorted(os.listdir(self.backing))
        for index, name in enumerate(names[start_id:], start_id + 1):
            path = self.path_of(name)
            if not pyfuse3.readdir_reply(token, os.fsencode(name), self.attributes(path, self.known(name)), index):
                return

    async def releasedir(self, fh):
        pass

    async def fsyncdir(self, fh, datasync):
        self.record(op="fsyncdir")

    async def unlink(self, parent_inode, name, ctx):
        path = self.path_of(name)
        ino = ino_of(path)
        try:
            os.unlink(path)
        except OSError as error:
            raise pyfuse3.FUSEError(error.errno) from None
        self.record(op="unlink", name=os.fsdecode(name), ino=ino)

    async def rename(self, parent_inode_old, name_old, parent_inode_new, name_new, flags, ctx):
        if parent_inode_old != pyfuse3.ROOT_INODE or parent_inode_new != pyfuse3.ROOT_INODE:
            raise pyfuse3.FUSEError(errno.EXDEV)
        if flags & ~RENAME_NOREPLACE:
            raise pyfuse3.FUSEError(errno.EINVAL)  # exchanges and whiteouts are not modelled
        old, new = self.path_of(name_old), self.path_of(name_new)
        replaced = ino_of(new) if os.path.lexists(new) else None
        if os.path.lexists(new) and flags & RENAME_NOREPLACE:
            raise pyfuse3.FUSEError(errno.EEXIST)
        ino = ino_of(old)
        try:
            os.rename(old, new)
        except OSError as error:
            raise pyfuse3.FUSEError(error.errno) from None
        self.names[ino] = os.fsdecode(name_new)
        self.record(op="rename", old=os.fsdecode(name_old), new=os.fsdecode(name_new), ino=ino, replaced=replaced)

    async def link(self, inode, new_parent_inode, new_name, ctx):
        raise pyfuse3.FUSEError(errno.EPERM)

    async def mkdir(self, parent_inode, name, mode, ctx):
        raise pyfuse3.FUSEError(errno.EPERM)

    async def rmdir(self, parent_inode, name, ctx):
        raise pyfuse3.FUSEError(errno.EPERM)

    async def symlink(self, parent_inode, name, target, ctx):
        raise pyfuse3.FUSEError(errno.EPERM)

    async def mknod(self, parent_inode, name, mode, rdev, ctx):
        raise pyfuse3.FUSEError(errno.EPERM)

    # --- files --------------------------------------------------------------

    def new_handle(self, descriptor, ino):
        fh = self.next_fh
        self.next_fh += 1
        self.handles[fh] = (descriptor, ino)
        return fh

    async def open(self, inode, flags, ctx):
        path = self.path_of_ino(inode)
        try:
            descriptor = os.open(path, (flags & os.O_ACCMODE) | os.O_NOFOLLOW)
        except OSError as error:
            raise pyfuse3.FUSEError(error.errno) from None
        return pyfuse3.FileInfo(fh=self.new_handle(descriptor, inode))

    async def create(self, parent_inode, name, mode, flags, ctx):
        if parent_inode != pyfuse3.ROOT_INODE:
            raise pyfuse3.FUSEError(errno.EPERM)
        path = self.path_of(name)
        try:
            descriptor = os.open(path, os.O_CREAT | os.O_EXCL | os.O_RDWR | os.O_NOFOLLOW, stat.S_IMODE(mode))
        except OSError as error:
            raise pyfuse3.FUSEError(error.errno) from None
        os.fchmod(descriptor, stat.S_IMODE(mode))  # as asked, whatever this process's umask
        os.fchown(descriptor, ctx.uid, ctx.gid)
        ino = self.next_ino
        self.next_ino += 1
        set_ino(path, ino)
        self.names[ino] = os.fsdecode(name)
        self.record(op="create", name=os.fsdecode(name), ino=ino, mode=stat.S_IMODE(mode))
        return pyfuse3.FileInfo(fh=self.new_handle(descriptor, ino)), self.attributes(path, ino)

    async def read(self, fh, off, size):
        return os.pread(self.handles[fh][0], size, off)

    async def write(self, fh, off, buf):
        descriptor, ino = self.handles[fh]
        written = os.pwrite(descriptor, buf, off)
        at = self.blobs.tell()
        self.blobs.write(buf[:written])
        self.blobs.flush()
        self.record(op="write", ino=ino, off=off, len=written, at=at)
        return written

    async def flush(self, fh):
        pass

    async def fsync(self, fh, datasync):
        self.record(op="fsync", ino=self.handles[fh][1], data=bool(datasync))

    async def release(self, fh):
        descriptor, _ = self.handles.pop(fh)
        os.close(descriptor)


def main():
    if len(sys.argv) != 5:
        print("usage: forgetfs.py BACKING MOUNTPOINT LOG BLOBS", file=sys.stderr)
        return 2
    backing, mountpoint, log_path, blobs_path = sys.argv[1:]
    with open(log_path, "a", encoding="utf-8") as log, open(blobs_path, "ab") as blobs:
        operations = ForgetFs(os.path.abspath(backing), log, blobs)
        pyfuse3.init(operations, mountpoint, {"fsname=forgetfs", "subtype=forgetfs", "default_permissions"})
        try:
            trio.run(pyfuse3.main)
        finally:
            pyfuse3.close(unmount=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
