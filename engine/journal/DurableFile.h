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
// handle, still open.
[[nodiscard]] std::unique_ptr<FileHandle> CreateDurableFile(FileSystem& files, const std::filesystem::path& path,
                                                            const std::function<void(FileHandle&)>& fill);

}  // namespace pellux
