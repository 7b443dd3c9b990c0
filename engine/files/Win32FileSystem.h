#pragma once

#include "engine/files/LocalFileSystem.h"

namespace pellux {

// Files on the local disks through the Win32 file API: positioned reads and
// writes (an offset in each call, no seek before it), FlushFileBuffers for
// durability, LockFileEx for locks. Every open lets other programs, and
// other opens of our own, read, write and delete the file alongside.
//
// Windows enforces its locks: while a handle holds an exclusive lock, reads
// and writes through every other handle fail, and while any handle holds a
// shared lock, no handle may write, not even that one. The engine reads and
// writes a locked target only through the handle that locked it, and only
// reads a file it locks shared, so it keeps within that.
class Win32FileSystem final : public LocalFileSystem {
public:
    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenLeftFile(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path& path,
                                                        NewFileAccess access = NewFileAccess::OwnerOnly) override;
    bool Remove(const std::filesystem::path& path) override;
    void SyncFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) override;
};

}  // namespace pellux
