/*
 * Compares an open file and its path with what a plan recorded, and turns a mismatch or a failed
 * access into an error for the user.
 */
#include "engine/write/CheckUnchanged.h"

namespace pellux {

std::optional<ImportError> CheckUnchanged(FileSystem& files, const std::filesystem::path& path, FileHandle& file,
                                          FileIdentity planned, std::uint64_t plannedLength, const NamedFile& shown,
                                          EmptiedFile emptied) {
    try {
        const std::uint64_t length = file.Size();
        // Tested before the comparison below, which would report a length of 0 as a change.
        if (emptied == EmptiedFile::Empty && length == 0) {
            return EmptyFileError(shown);
        }
        const FileIdentity identity = file.Identity();
        // The handle may still be the planned file while another has been renamed over its path,
        // so both identities are compared.
        if (identity != planned || files.IdentityOf(path) != identity || length != plannedLength) {
            return ChangedSinceReadError(shown);
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(shown, error);
    }
    return std::nullopt;
}

}  // namespace pellux
