/*
 * Declares the FileSystem that stands for the actual files on disk: RunImport creates one for each
 * run and hands it to Import, which knows it only through the interface, so another FileSystem
 * could take its place there.
 */
#pragma once

#include "engine/FileAccess.h"

namespace pellux {

// Files on the local disks, through the standard library's file streams.
class RealFileSystem final : public FileSystem {
public:
    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateScratch() override;
    [[nodiscard]] std::optional<std::filesystem::path> ScratchFolder() override;
    [[nodiscard]] std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) override;
    [[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override;
};

}  // namespace pellux
