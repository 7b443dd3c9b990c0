#pragma once

#include "engine/files/LocalFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace pellux {

// The calls that copy between two open files inside the kernel, tell which
// file system holds a file (what the choice of copy looks at), and start the
// write-back of what was copied. The file system takes them as values so
// that a test can put calls in their place that refuse, copy short or fail,
// the ways a real system does on some file systems only.
struct KernelCopy {
    // copy_file_range(2) at explicit offsets: copies up to `count` bytes and
    // returns how many, 0 at the source's end, or -1 with errno set.
    using CopyRangeCall = std::function<std::int64_t(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                                     std::size_t count)>;
    // The FICLONERANGE ioctl: makes the `count` bytes at `toOffset` share the
    // disk blocks of those at `fromOffset`; 0, or -1 with errno set.
    using CloneRangeCall =
        std::function<int(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t count)>;

    // fstatfs(2)'s f_type: the magic number of the file system holding the
    // file; -1 with errno set.
    using FileSystemTypeCall = std::function<std::int64_t(int descriptor)>;
    // sync_file_range(2) with SYNC_FILE_RANGE_WRITE: starts writing the
    // `count` bytes at `offset` back to the disk without waiting for them; 0,
    // or -1 with errno set.
    using WriteBackCall = std::function<int(int descriptor, std::uint64_t offset, std::uint64_t count)>;

    // The system's own; where it has none, they fail with ENOSYS and
    // EOPNOTSUPP, and every copy goes through memory.
    [[nodiscard]] static std::int64_t SystemCopyRange(int from, std::uint64_t fromOffset, int to,
                                                      std::uint64_t toOffset, std::size_t count);
    [[nodiscard]] static int SystemCloneRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                              std::uint64_t count);

    [[nodiscard]] static std::int64_t SystemFileSystemType(int descriptor);
    [[nodiscard]] static int SystemWriteBack(int descriptor, std::uint64_t offset, std::uint64_t count);

    CopyRangeCall CopyRange = SystemCopyRange;
    CloneRangeCall CloneRange = SystemCloneRange;
    FileSystemTypeCall FileSystemType = SystemFileSystemType;
    WriteBackCall WriteBack = SystemWriteBack;
};

// Files on the local disks through the POSIX calls: positioned reads and
// writes, so that each is one system call with no seek before it;
// fdatasync for durability, flock for locks; copies between files the way
// ChooseCopy (CopyChoice.h) finds fastest for their file systems (shared
// blocks through FICLONERANGE, copy_file_range, or through memory), through
// memory wherever the kernel refuses.
class PosixFileSystem final : public LocalFileSystem {
public:
    explicit PosixFileSystem(KernelCopy copy = {});

    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenLeftFile(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path& path,
                                                        NewFileAccess access = NewFileAccess::OwnerOnly) override;
    bool Remove(const std::filesystem::path& path) override;
    void SyncFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) override;

private:
    // Shared with every handle opened here, which may outlive this object.
    std::shared_ptr<const KernelCopy> copy_;
};

}  // namespace pellux
