#include "engine/files/LocalFileSystem.h"

#include <string>
#include <system_error>

namespace pellux {

std::filesystem::path LocalFileSystem::TemporaryFolder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        throw FileAccessError(folder, "no folder for temporary files: " + error.message());
    }
    return folder;
}

void LocalFileSystem::CheckHasName(const std::filesystem::path& path) {
    if (path.empty()) {
        throw FileAccessError(path, "no file name given");
    }
}

std::optional<std::filesystem::path> LocalFileSystem::ScratchFolder() {
    return TemporaryFolder();
}

std::optional<std::uint64_t> LocalFileSystem::AvailableSpace(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::space_info info = std::filesystem::space(path, error);
    if (error || info.available == static_cast<std::uintmax_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.available);
}

bool LocalFileSystem::SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace pellux
