#pragma once

#include "engine/files/LocalFileSystem.h"

namespace pellux {

// Files on the local disks through the POSIX calls: positioned reads and
// writes, so that each is one system call with no seek before it;
// fdatasync for durability, flock for locks.
class PosixFileSystem final : public LocalFileSystem {
public:
    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path& path) override;
    bool Remove(const std::filesystem::path& path) override;
    void SyncFolder(const std::filesystem::path& folder) override;
    [[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) override;
};

}  // namespace pellux
