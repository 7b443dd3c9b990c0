#pragma once

#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pellux {

// Whether to refuse a file found emptied since it was planned with as such
// ("Empty file") rather than as changed: a source, whose length 0 the user can
// act on.
enum class EmptiedFile { Changed, Empty };

// Refuses, naming the file as `shown`, when `file` (open at `path`) is no
// longer the file a plan read (`planned`) or its length is no longer
// `plannedLength`: someone replaced or changed it between the plan and the
// write, so nothing may be written. Reads the length once.
[[nodiscard]] std::optional<ImportError> CheckUnchanged(FileSystem& files, const std::filesystem::path& path,
                                                        FileHandle& file, FileIdentity planned,
                                                        std::uint64_t plannedLength, const NamedFile& shown,
                                                        EmptiedFile emptied = EmptiedFile::Changed);

}  // namespace pellux
