// 64-bit file offsets on 32-bit systems too.
#define _FILE_OFFSET_BITS 64

#include "engine/files/PosixFileSystem.h"

#include "engine/files/TransferFully.h"
#include "util/SystemReason.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <limits>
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

class PosixFile final : public FileHandle {
public:
    // Takes over `descriptor` and closes it when destroyed.
    PosixFile(std::filesystem::path path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}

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

    FileIdentity Identity() override {
        const struct stat status = Status();
        return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    }

    // Refuses all but a regular file of data, naming what it is instead.
    void CheckIsRegularFile() {
        const struct stat status = Status();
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
};

// Opens an existing file without waiting: O_NONBLOCK keeps a named pipe's
// open from blocking until a writer comes (regular files ignore it), and
// O_NOCTTY keeps a terminal from becoming ours. Without O_CREAT and O_TRUNC
// the open neither creates nor shortens a file.
[[nodiscard]] std::unique_ptr<PosixFile> OpenExisting(const std::filesystem::path& path, int access) {
    const int descriptor =
        RetryInterrupted([&] { return ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); });
    if (descriptor < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            throw FileAccessError(path, std::string(FileNotFound));
        }
        // A socket, and a device with no driver behind it, cannot be opened
        // at all; the system only says "No such device or address".
        struct stat status {};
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
    auto file = std::make_unique<PosixFile>(path, descriptor);
    file->CheckIsRegularFile();
    return file;
}

}  // namespace

std::unique_ptr<FileHandle> PosixFileSystem::OpenRead(const std::filesystem::path& path) {
    CheckHasName(path);
    return OpenExisting(path, O_RDONLY);
}

std::unique_ptr<FileHandle> PosixFileSystem::OpenUpdate(const std::filesystem::path& path) {
    CheckHasName(path);
    return OpenExisting(path, O_RDWR);
}

std::unique_ptr<FileHandle> PosixFileSystem::CreateNew(const std::filesystem::path& path) {
    CheckHasName(path);
    // O_EXCL: never an existing file, nor a link planted in its place.
    const int descriptor = RetryInterrupted(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR); });
    if (descriptor < 0) {
        throw FileAccessError(path, SystemReason(errno));
    }
    return std::make_unique<PosixFile>(path, descriptor);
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
