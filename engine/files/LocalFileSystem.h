#pragma once

#include "engine/files/FileAccess.h"

namespace pellux {

// Files on the local disks: what stays the same whichever calls open, read
// and write them.
class LocalFileSystem : public FileSystem {
public:
    [[nodiscard]] std::filesystem::path Resolve(const std::filesystem::path& path) override;
    [[nodiscard]] std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) override;
    [[nodiscard]] std::vector<std::filesystem::path> NamesBeginningWith(const std::filesystem::path& prefix) override;

protected:
    // Refuses an empty path: the system would only call it missing.
    static void CheckHasName(const std::filesystem::path& path);
};

}  // namespace pellux
