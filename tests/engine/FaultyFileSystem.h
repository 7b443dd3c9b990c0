#pragma once

#include "engine/files/FileAccess.h"
#include "engine/files/RealFileSystem.h"

#include <cstddef>
#include <optional>

namespace pellux::test {

// Real files, with faults on demand: counts every write through any handle
// it opened (targets and journals alike) and fails the chosen one (and, if
// asked, every one after it) the way a full disk does: half the bytes land,
// then the write throws. Can also refuse to create files, as a full or
// read-only folder does, and claim a given amount of free space.
class FaultyFileSystem final : public FileSystem {
public:
    // 1-based number of the write to fail; unset fails none.
    std::optional<std::size_t> FailWrite;
    bool KeepFailing = false;  // fail every write after FailWrite too
    bool FailCreate = false;   // CreateNew fails: "No space left on device"
    std::optional<std::uint64_t> ClaimedSpace;

    [[nodiscard]] std::size_t Writes() const noexcept { return writes_; }

    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenLeftFile(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path& path,
                                                        NewFileAccess access = NewFileAccess::OwnerOnly) override;
    bool Remove(const std::filesystem::path& path) override { return real_.Remove(path); }
    void SyncFolder(const std::filesystem::path& folder) override { real_.SyncFolder(folder); }
    [[nodiscard]] std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) override {
        return real_.IdentityOf(path);
    }
    [[nodiscard]] std::filesystem::path Resolve(const std::filesystem::path& path) override {
        return real_.Resolve(path);
    }
    [[nodiscard]] std::vector<std::filesystem::path> NamesBeginningWith(const std::filesystem::path& prefix) override {
        return real_.NamesBeginningWith(prefix);
    }
    [[nodiscard]] std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) override;

    // Called by its handles before each write: whether this one must fail.
    [[nodiscard]] bool NextWriteFails() noexcept;

private:
    [[nodiscard]] std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> file, std::filesystem::path path);

    RealFileSystem real_;
    std::size_t writes_ = 0;
};

}  // namespace pellux::test
