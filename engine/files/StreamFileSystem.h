#pragma once

#include "engine/files/LocalFileSystem.h"

namespace pellux {

// Files on the local disks through the standard library's file streams, for
// systems without the POSIX file calls.
class StreamFileSystem final : public LocalFileSystem {
public:
    [[nodiscard]] std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path& path) override;
    [[nodiscard]] std::unique_ptr<FileHandle> CreateScratch() override;
};

}  // namespace pellux
