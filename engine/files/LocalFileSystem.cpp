/*
 * Answers path questions through std::filesystem's error_code overloads, turning failures into
 * FileAccessError or, for free space, an unset value.
 */
#include "engine/files/LocalFileSystem.h"

#include <string>
#include <system_error>

namespace pellux {

void LocalFileSystem::CheckHasName(const std::filesystem::path& path) {
    if (path.empty()) {
        throw FileAccessError(path, "no file name given");
    }
}

std::filesystem::path LocalFileSystem::Resolve(const std::filesystem::path& path) {
    CheckHasName(path);
    std::error_code error;
    // canonical needs the whole path to exist, so a missing file surfaces here as an error.
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            throw FileAccessError::NotFound(path);
        }
        throw FileAccessError(path, error.message());
    }
    return resolved;
}

std::optional<std::uint64_t> LocalFileSystem::AvailableSpace(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::space_info info = std::filesystem::space(path, error);
    // The library marks a figure it could not determine with the largest uintmax_t, which would
    // otherwise pass for vast free space.
    if (error || info.available == static_cast<std::uintmax_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.available);
}

std::vector<std::filesystem::path> LocalFileSystem::NamesBeginningWith(const std::filesystem::path& prefix) {
    CheckHasName(prefix);
    const std::filesystem::path folder = prefix.parent_path();
    const std::filesystem::path start = prefix.filename();
    std::vector<std::filesystem::path> found;
    std::error_code error;
    // A failed increment also ends the loop, so the check after it keeps a partial list from being
    // returned as complete.
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::filesystem::path name = entry->path().filename();
        if (name.native().starts_with(start.native())) {
            // Joining with the original folder keeps the caller's spelling: "out/a" yields
            // "out/a.tmp", and plain "a" yields "a.tmp", not "./a.tmp".
            found.push_back(folder / name);
        }
    }
    if (error) {
        throw FileAccessError(folder, error.message());
    }
    return found;
}

}  // namespace pellux
