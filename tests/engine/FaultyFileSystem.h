#pragma once

#include "engine/files/FileAccess.h"
#include "engine/files/RealFileSystem.h"

#include <cstddef>
#include <optional>

namespace pellux::test {

// Real files, with faults on demand: counts every write through any handle
// it opened (targets and backup files alike) and fails the chosen one (and,
// if asked, every one after it) the way a full disk does: half the bytes
// land, then the write throws. Can also claim a given amount of free space,
// on every disk alike.
class FaultyFileSystem final : public FileSystem {
public:
    // 1-based number of the write to fail; unset fails none.
    std::optional<std::size_t> FailWrite;
    bool KeepFailing = false;  // fail every write after FailWrite too
    std::optional<std::uint64_t> ClaimedSpace;

    [[nodiscard]] std::size_t Writes() const noexcept { return writes_; }
    // Scratch files created so far.
    [[nodiscard]] std::size_t Scratches() const noexcept { return scratches_; }

    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateScratch() override;
    [[nodiscard]] std::optional<std::filesystem::path> ScratchFolder() override;
    [[nodiscard]] std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) override;
    [[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override;

    // Called by its handles before each write: whether this one must fail.
    [[nodiscard]] bool NextWriteFails() noexcept;

private:
    [[nodiscard]] std::unique_ptr<FileHandle> Wrap(std::unique_ptr<FileHandle> file, std::filesystem::path path);

    RealFileSystem real_;
    std::size_t writes_ = 0;
    std::size_t scratches_ = 0;
};

}  // namespace pellux::test
