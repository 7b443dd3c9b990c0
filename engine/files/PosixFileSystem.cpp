// 64-bit file offsets on 32-bit systems too.
#define _FILE_OFFSET_BITS 64

#include "engine/files/PosixFileSystem.h"

#include "engine/files/BufferedCopy.h"
#include "engine/files/CopyChoice.h"
#include "engine/files/TransferFully.h"
#include "util/SystemReason.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <string>

namespace pellux {

namespace {

// The most one read or write call is asked to move: some systems refuse a
// count above 2 GiB outright instead of moving less.
constexpr std::size_t MaxBytesPerCall = std::size_t{1} << 30;

// Calls again while a signal interrupts the call before it does anything.
template <typename Call>
[[nodiscard]] auto RetryInterrupted(Call&& call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

// Whether an in-kernel copy that failed with `code` only says it is not for
// these files (another file system, one that cannot copy, a kernel without
// the call, a descriptor it will not take, a file it will not write in
// place), so that the copy through memory does the rest. That copy's own
// read or write then names any real fault, and its file.
[[nodiscard]] bool KernelCopyRefused(int code) noexcept {
    return code == EXDEV || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EBADF ||
           code == ETXTBSY || code == EPERM;
}

// Whether sharing blocks that failed with `code` only says it cannot be done
// here: the copy then copies instead.
[[nodiscard]] bool CloneRefused(int code) noexcept {
    return code == EOPNOTSUPP || code == EINVAL || code == EXDEV || code == ENOTTY;
}

// The file system of fstatfs's `type` (its magic number), among those whose
// copies were measured apart.
[[nodiscard]] FileSystemKind KindOf(std::int64_t type) noexcept {
#if defined(__linux__)
    switch (type) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3, which share it
            return FileSystemKind::Ext4;
        case BTRFS_SUPER_MAGIC:
            return FileSystemKind::Btrfs;
        case XFS_SUPER_MAGIC:
            return FileSystemKind::Xfs;
        default:
            break;
    }
#else
    static_cast<void>(type);
#endif
    return FileSystemKind::Other;
}

class PosixFile final : public FileHandle {
public:
    // Takes over `descriptor` and closes it when destroyed.
    PosixFile(std::filesystem::path path, int descriptor, std::shared_ptr<const KernelCopy> copy)
        : path_(std::move(path)), descriptor_(descriptor), copy_(std::move(copy)) {}

    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    // Every write reached the system when it was made: closing loses nothing.
    ~PosixFile() override { ::close(descriptor_); }

    std::uint64_t Size() override { return static_cast<std::uint64_t>(Status().st_size); }

    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
        const std::size_t got = Transfer(::pread, offset, into);
        std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), std::uint8_t{0});
    }

    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        const std::size_t put = Transfer(::pwrite, offset, bytes);
        if (put < bytes.size()) {
            throw FileAccessError(path_, "the system took only " + std::to_string(put) + " of " +
                                             std::to_string(bytes.size()) + " bytes");
        }
    }

    std::uint64_t CopyFrom(FileHandle& source, std::uint64_t sourceOffset, std::uint64_t offset,
                           std::uint64_t count) override {
        auto* from = dynamic_cast<PosixFile*>(&source);
        if (from == nullptr) {
            return CopyThroughBuffer(source, sourceOffset, *this, offset, count);
        }
        std::uint64_t readable = count;
        if (from == this || from->Identity() == Identity()) {
            // Within one file, as far as it goes now: a copy that writes past
            // its end must not go on to read what it wrote there. (From
            // another file, the kernel's copy stops at its end by itself.)
            const std::uint64_t size = Size();
            readable = sourceOffset < size ? std::min(count, size - sourceOffset) : 0;
            // The kernel refuses overlapping ranges of one file (or, in older
            // versions, copies them in an order that overwrites bytes before
            // it reads them): those go through memory, in the order that
            // does not.
            if (RangesOverlap(sourceOffset, offset, readable)) {
                return CopyThroughBuffer(source, sourceOffset, *this, offset, readable);
            }
        }
        if (readable == 0) {
            return 0;
        }
        static_cast<void>(Position(offset, readable));
        const CopySituation situation = SituationOf(*from, sourceOffset, offset, readable);
        CopyMethod method = ChooseCopy(situation);
        std::uint64_t done = 0;
        if (method == CopyMethod::ShareBlocks) {
            done = ShareBlocks(*from, sourceOffset, offset, readable);
            method = CopyOfTheRest(CopyMethod::ShareBlocks, situation);
        }
        if (method == CopyMethod::KernelCopy) {
            done = CopyInKernel(*from, sourceOffset, offset, readable, done);
        }
        // What was chosen for memory, and whatever the kernel refused, or 0
        // before the source's end (some file systems mean "not from here" by
        // it): this also meets the source's end where it has shrunk.
        if (done < readable) {
            done += CopyThroughBuffer(source, sourceOffset + done, *this, offset + done, readable - done);
        }
        return done;
    }

    void StartWriteBack(std::uint64_t offset, std::uint64_t size) override {
        if (size == 0) {
            return;
        }
        static_cast<void>(Position(offset, size));
        // Only a request: where the system refuses it, the final Sync writes
        // the bytes back all the same, and reports any fault in doing so.
        static_cast<void>(RetryInterrupted([&] { return copy_->WriteBack(descriptor_, offset, size); }));
    }

    void Resize(std::uint64_t size) override {
        const off_t length = Position(size, 0);
        if (RetryInterrupted([&] { return ::ftruncate(descriptor_, length); }) != 0) {
            throw Failed(errno);
        }
    }

    void Sync() override {
#if defined(__APPLE__)
        // macOS's fsync leaves the bytes in the drive's cache; only this reaches the disk.
        const int result = RetryInterrupted([&] { return ::fcntl(descriptor_, F_FULLFSYNC); });
#else
        const int result = RetryInterrupted([&] { return ::fdatasync(descriptor_); });
#endif
        if (result != 0) {
            throw Failed(errno);
        }
    }

    void Allocate(std::uint64_t offset, std::uint64_t size) override {
#if defined(__APPLE__)
        static_cast<void>(offset);
        static_cast<void>(size);
#else
        if (size == 0) {
            return;
        }
        const off_t at = Position(offset, 0);
        const off_t length = Position(size, 0);
        if (static_cast<std::uint64_t>(at) > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max() - length)) {
            throw FileAccessError(path_, "position too large for this system");
        }
        int code = 0;
        do {
            code = ::posix_fallocate(descriptor_, at, length);
        } while (code == EINTR);
        // A file system that cannot reserve space says so; the writes then
        // take their space as they go, as they always did.
        if (code != 0 && code != EOPNOTSUPP && code != EINVAL) {
            throw Failed(code);
        }
#endif
    }

    bool TryLock(FileLock lock) override {
        const int operation = (lock == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (RetryInterrupted([&] { return ::flock(descriptor_, operation); }) == 0) {
            return true;
        }
        if (errno == EWOULDBLOCK) {
            return false;
        }
        throw Failed(errno);
    }

    // A descriptor stays on the file it was opened on, whatever becomes of
    // that file's names, so its identity is read once; IdentityOf(path) is
    // what finds a file put in its place.
    FileIdentity Identity() override {
        if (!identity_) {
            Record(Status());
        }
        return *identity_;
    }

    FileOrigin Origin() override {
        const struct stat status = Status();
        const uid_t runner = ::geteuid();
        FileOrigin origin;
        origin.Owner = "uid " + std::to_string(status.st_uid);
        origin.OwnedByRunner = status.st_uid == runner;
        origin.RunnerIsAdministrator = runner == 0;
        origin.WritableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        origin.Links = static_cast<std::uint64_t>(status.st_nlink);
        origin.Birth = Birth();
        return origin;
    }

    // Refuses all but a regular file of data, naming what it is instead.
    void CheckIsRegularFile() {
        const struct stat status = Status();
        Record(status);
        if (S_ISDIR(status.st_mode)) {
            throw Failed(EISDIR);
        }
        if (S_ISFIFO(status.st_mode)) {
            throw FileAccessError(path_, "is a named pipe, not a file");
        }
        if (S_ISSOCK(status.st_mode)) {
            throw FileAccessError(path_, "is a socket, not a file");
        }
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
            throw FileAccessError(path_, "is a device, not a file");
        }
        if (!S_ISREG(status.st_mode)) {
            throw FileAccessError(path_, "is not a regular file");
        }
#if defined(__linux__)
        // /proc and /sys show regular files of length 0 whose content the
        // kernel makes up as they are read.
        struct statfs system {};
        if (::fstatfs(descriptor_, &system) == 0 &&
            (system.f_type == PROC_SUPER_MAGIC || system.f_type == SYSFS_MAGIC)) {
            throw FileAccessError(path_, "is a file the kernel makes up as it is read, not a data file");
        }
#endif
    }

private:
    // What the choice of a copy from `from` looks at.
    [[nodiscard]] CopySituation SituationOf(PosixFile& from, std::uint64_t sourceOffset, std::uint64_t offset,
                                            std::uint64_t count) {
        const std::uint64_t block = BlockBytes();
        return {from.Kind(), Kind(), from.Identity().Device == Identity().Device,
                !cannotShare_ && block != 0 && sourceOffset % block == 0 && offset % block == 0 && count >= block};
    }

    // Makes the whole blocks at the start of the range share the disk blocks
    // of the source's (both offsets fall on a block boundary): nothing is
    // copied, and both files keep the same bytes. Returns how many bytes now
    // share blocks (0 where the file system refused).
    [[nodiscard]] std::uint64_t ShareBlocks(const PosixFile& from, std::uint64_t sourceOffset, std::uint64_t offset,
                                            std::uint64_t count) {
        const std::uint64_t whole = count - count % BlockBytes();
        if (RetryInterrupted(
                [&] { return copy_->CloneRange(from.descriptor_, sourceOffset, descriptor_, offset, whole); }) == 0) {
            return whole;
        }
        const int code = errno;
        if (!CloneRefused(code)) {
            throw Failed(code);
        }
        // A file system that shares no blocks at all says so every time: it
        // is not asked again through this handle.
        if (code == EOPNOTSUPP || code == ENOTTY) {
            cannotShare_ = true;
        }
        return 0;
    }

    // Copies the range from `done` on with copy_file_range, as far as the
    // kernel copies it; returns how far that is (`count` unless the kernel
    // refused these files or said 0 before the end).
    [[nodiscard]] std::uint64_t CopyInKernel(const PosixFile& from, std::uint64_t sourceOffset, std::uint64_t offset,
                                             std::uint64_t count, std::uint64_t done) const {
        while (done < count) {
            const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, MaxBytesPerCall));
            errno = 0;
            const std::int64_t moved =
                copy_->CopyRange(from.descriptor_, sourceOffset + done, descriptor_, offset + done, ask);
            if (moved > 0 && static_cast<std::uint64_t>(moved) <= ask) {
                done += static_cast<std::uint64_t>(moved);
                continue;
            }
            const int code = moved < 0 ? errno : 0;
            if (code == EINTR) {
                continue;
            }
            if (moved > 0 || (moved < 0 && !KernelCopyRefused(code))) {
                throw Failed(moved > 0 || code == 0 ? EIO : code);
            }
            break;
        }
        return done;
    }

    // Reads or writes (`call` is pread or pwrite) `bytes` at `offset`, as far
    // as the file goes for a read; returns how many bytes that was.
    template <typename Call, typename Byte>
    [[nodiscard]] std::size_t Transfer(Call call, std::uint64_t offset, std::span<Byte> bytes) const {
        const off_t at = Position(offset, bytes.size());
        const TransferOutcome outcome = TransferFully(bytes.size(), [&](std::size_t done) {
            return call(descriptor_, bytes.data() + done, std::min(bytes.size() - done, MaxBytesPerCall),
                        at + static_cast<off_t>(done));
        });
        if (outcome.Error != 0) {
            throw Failed(outcome.Error);
        }
        return outcome.Done;
    }

    // The birth time where the file system keeps one (ext4, XFS, Btrfs,
    // tmpfs), else the inode's generation; nothing where it has neither.
    [[nodiscard]] FileBirth Birth() const {
#if defined(__linux__)
        struct statx extended {};
        if (::statx(descriptor_, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
            (extended.stx_mask & STATX_BTIME) != 0) {
            return {FileBirth::Source::BirthTime, static_cast<std::uint64_t>(extended.stx_btime.tv_sec),
                    extended.stx_btime.tv_nsec};
        }
#if defined(FS_IOC_GETVERSION)
        // The kernel writes an int through the pointer it is given.
        int generation = 0;
        if (::ioctl(descriptor_, FS_IOC_GETVERSION, &generation) == 0) {
            return {FileBirth::Source::Generation, 0, static_cast<std::uint32_t>(generation)};
        }
#endif
#endif
        return {};
    }

    [[nodiscard]] std::uint64_t BlockBytes() {
        if (!identity_) {
            Record(Status());
        }
        return blockBytes_;
    }

    // The kind of file system holding the file, asked once.
    [[nodiscard]] FileSystemKind Kind() {
        if (!kind_) {
            kind_ = KindOf(copy_->FileSystemType(descriptor_));
        }
        return *kind_;
    }

    // What stays the same for as long as the descriptor is open.
    void Record(const struct stat& status) {
        identity_ = FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        blockBytes_ = static_cast<std::uint64_t>(status.st_blksize);
    }

    [[nodiscard]] struct stat Status() const {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0) {
            throw Failed(errno);
        }
        return status;
    }

    // The system's offset for `offset`, refused where `count` bytes from
    // there would lie beyond what the system can address.
    [[nodiscard]] off_t Position(std::uint64_t offset, std::size_t count) const {
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        if (offset > largest || count > largest - offset) {
            throw FileAccessError(path_, "position too large for this system");
        }
        return static_cast<off_t>(offset);
    }

    [[nodiscard]] FileAccessError Failed(int code) const {
        return {path_, SystemReason(code)};
    }

    std::filesystem::path path_;
    int descriptor_;
    std::shared_ptr<const KernelCopy> copy_;
    std::optional<FileIdentity> identity_;  // once known
    std::uint64_t blockBytes_ = 0;          // st_blksize, known with the identity
    std::optional<FileSystemKind> kind_;    // once known
    bool cannotShare_ = false;
};

// Opens an existing file without waiting: O_NONBLOCK keeps a named pipe's
// open from blocking until a writer comes (regular files ignore it), and
// O_NOCTTY keeps a terminal from becoming ours. Without O_CREAT and O_TRUNC
// the open neither creates nor shortens a file.
// With O_NOFOLLOW in `access`, a symbolic link at `path` is refused.
[[nodiscard]] std::unique_ptr<PosixFile> OpenExisting(const std::filesystem::path& path, int access,
                                                      std::shared_ptr<const KernelCopy> copy) {
    const int descriptor =
        RetryInterrupted([&] { return ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (descriptor < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            throw FileAccessError::NotFound(path);
        }
        struct stat status {};
        if ((access & O_NOFOLLOW) != 0 && code == ELOOP && ::lstat(path.c_str(), &status) == 0 &&
            S_ISLNK(status.st_mode)) {
            throw FileAccessError(path, "is a symbolic link, not a file");
        }
        // A socket, and a device with no driver behind it, cannot be opened
        // at all; the system only says "No such device or address".
        if (code == ENXIO && ::stat(path.c_str(), &status) == 0) {
            if (S_ISSOCK(status.st_mode)) {
                throw FileAccessError(path, "is a socket, not a file");
            }
            if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
                throw FileAccessError(path, "is a device, not a file");
            }
        }
        throw FileAccessError(path, SystemReason(code));
    }
    auto file = std::make_unique<PosixFile>(path, descriptor, std::move(copy));
    file->CheckIsRegularFile();
    return file;
}

}  // namespace

std::int64_t KernelCopy::SystemCopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                         std::size_t count) {
#if defined(__linux__)
    auto in = static_cast<off_t>(fromOffset);
    auto out = static_cast<off_t>(toOffset);
    return ::copy_file_range(from, &in, to, &out, count, 0);
#else
    static_cast<void>(from);
    static_cast<void>(fromOffset);
    static_cast<void>(to);
    static_cast<void>(toOffset);
    static_cast<void>(count);
    errno = ENOSYS;
    return -1;
#endif
}

int KernelCopy::SystemCloneRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                 std::uint64_t count) {
#if defined(__linux__) && defined(FICLONERANGE)
    file_clone_range range{};
    range.src_fd = from;
    range.src_offset = fromOffset;
    range.src_length = count;
    range.dest_offset = toOffset;
    return ::ioctl(to, FICLONERANGE, &range);
#else
    static_cast<void>(from);
    static_cast<void>(fromOffset);
    static_cast<void>(to);
    static_cast<void>(toOffset);
    static_cast<void>(count);
    errno = EOPNOTSUPP;
    return -1;
#endif
}

std::int64_t KernelCopy::SystemFileSystemType(int descriptor) {
#if defined(__linux__)
    struct statfs system {};
    if (::fstatfs(descriptor, &system) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(system.f_type);
#else
    static_cast<void>(descriptor);
    errno = ENOSYS;
    return -1;
#endif
}

int KernelCopy::SystemWriteBack(int descriptor, std::uint64_t offset, std::uint64_t count) {
#if defined(__linux__)
    return ::sync_file_range(descriptor, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(descriptor);
    static_cast<void>(offset);
    static_cast<void>(count);
    errno = ENOSYS;
    return -1;
#endif
}

PosixFileSystem::PosixFileSystem(KernelCopy copy) : copy_(std::make_shared<const KernelCopy>(std::move(copy))) {}

std::unique_ptr<FileHandle> PosixFileSystem::OpenRead(const std::filesystem::path& path) {
    CheckHasName(path);
    return OpenExisting(path, O_RDONLY, copy_);
}

std::unique_ptr<FileHandle> PosixFileSystem::OpenLeftFile(const std::filesystem::path& path) {
    CheckHasName(path);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return nullptr;
    }
    return OpenExisting(path, O_RDONLY | O_NOFOLLOW, copy_);
}

std::unique_ptr<FileHandle> PosixFileSystem::OpenUpdate(const std::filesystem::path& path) {
    CheckHasName(path);
    return OpenExisting(path, O_RDWR, copy_);
}

std::unique_ptr<FileHandle> PosixFileSystem::CreateNew(const std::filesystem::path& path, NewFileAccess access) {
    CheckHasName(path);
    // The system takes the umask off the mode asked for.
    const mode_t mode =
        access == NewFileAccess::Shared ? S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH : S_IRUSR | S_IWUSR;
    // O_EXCL: never an existing file, nor a link planted in its place.
    const int descriptor = RetryInterrupted(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
    if (descriptor < 0) {
        throw FileAccessError(path, SystemReason(errno));
    }
    return std::make_unique<PosixFile>(path, descriptor, copy_);
}

bool PosixFileSystem::Remove(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) == 0) {
        return true;
    }
    if (errno == ENOENT) {
        return false;
    }
    throw FileAccessError(path, SystemReason(errno));
}

void PosixFileSystem::SyncFolder(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.empty() ? std::filesystem::path(".") : folder;
    const int descriptor = RetryInterrupted([&] { return ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (descriptor < 0) {
        throw FileAccessError(folder, SystemReason(errno));
    }
    const int result = RetryInterrupted([&] { return ::fsync(descriptor); });
    const int code = errno;
    ::close(descriptor);
    // Some file systems keep no folder to sync and say EINVAL: their entries
    // are as durable as they get.
    if (result != 0 && code != EINVAL) {
        throw FileAccessError(folder, SystemReason(code));
    }
}

std::optional<FileIdentity> PosixFileSystem::IdentityOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw FileAccessError(path, SystemReason(errno));
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace pellux
