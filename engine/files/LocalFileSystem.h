#pragma once

#include "engine/files/FileAccess.h"

#include <string_view>

namespace pellux {

// The reason given for a file that does not exist.
inline constexpr std::string_view FileNotFound = "file not found";

// Files on the local disks: what stays the same whichever calls open, read
// and write them.
class LocalFileSystem : public FileSystem {
public:
    [[nodiscard]] std::optional<std::filesystem::path> ScratchFolder() override;
    [[nodiscard]] std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path& path) override;
    [[nodiscard]] bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) override;

protected:
    // The system's folder for temporary files.
    [[nodiscard]] static std::filesystem::path TemporaryFolder();
    // Refuses an empty path: the system would only call it missing.
    static void CheckHasName(const std::filesystem::path& path);
};

}  // namespace pellux
