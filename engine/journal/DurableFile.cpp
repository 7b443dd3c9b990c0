/*
 * Creates and removes files so that the change outlasts a power cut: both paths end by syncing the
 * parent folder, and a failed creation cleans up through the removal.
 */
#include "engine/journal/DurableFile.h"

#include <exception>

namespace pellux {

std::unique_ptr<FileHandle> CreateDurableFile(FileSystem& files, const std::filesystem::path& path,
                                              const std::function<void(FileHandle&)>& fill, NewFileAccess access) {
    // Outside the try, so that a refusal here never removes a file that already stood at `path`.
    std::unique_ptr<FileHandle> file = files.CreateNew(path, access);
    try {
        fill(*file);
        file->Sync();
        files.SyncFolder(path.parent_path());
        return file;
    } catch (...) {
        // Closed first: Windows removes no name while a handle holds it.
        file.reset();
        RemoveDurablyIfPossible(files, path);  // see the declaration
        throw;
    }
}

void RemoveDurably(FileSystem& files, const std::filesystem::path& path) {
    files.Remove(path);
    files.SyncFolder(path.parent_path());
}

bool RemoveDurablyIfPossible(FileSystem& files, const std::filesystem::path& path) {
    try {
        RemoveDurably(files, path);
        return true;
    } catch (const std::exception&) {
        // The name may be gone even so, when only the folder's sync failed.
        return false;
    }
}

}  // namespace pellux
