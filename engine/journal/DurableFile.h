#pragma once

#include "engine/files/FileAccess.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace pellux {

// Creates a new file at `path` (refused when anything is there), lets `fill`
// write its content through the handle, then makes the file and its folder
// durable: once it returns, the whole file is there after a power cut too.
// When anything fails on the way, a stop included, the partial file is
// removed (best effort: each kind of file written so is recognised as
// unfinished by whoever finds it) and the exception goes on. Returns the
// handle, still open. `access`: who may read it (FileSystem::CreateNew).
[[nodiscard]] std::unique_ptr<FileHandle> CreateDurableFile(FileSystem& files, const std::filesystem::path& path,
                                                            const std::function<void(FileHandle&)>& fill,
                                                            NewFileAccess access = NewFileAccess::OwnerOnly);

// Removes the file at `path` and makes the removal durable: its folder is
// synced, so that a power cut cannot bring the name back. Throws
// FileAccessError.
void RemoveDurably(FileSystem& files, const std::filesystem::path& path);

// RemoveDurably, best effort, for a file whose being left behind decides
// nothing (each caller says why): an error is swallowed. Returns whether the
// removal was made durable.
bool RemoveDurablyIfPossible(FileSystem& files, const std::filesystem::path& path);

}  // namespace pellux
