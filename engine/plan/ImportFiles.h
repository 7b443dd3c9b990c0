#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/RunFiles.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <variant>

namespace pellux {

// The source and the target of one run, open from before the plan reads them
// until the run ends, so that the write step writes the very file the plan
// read. The target is locked all along (exclusively for a run that writes,
// shared for a dry run), the source shared, so two imports at once end as one
// after the other, never mixed.
struct ImportFiles {
    std::unique_ptr<FileHandle> Target;
    std::unique_ptr<FileHandle> Source;  // null when source and target are one file
    std::filesystem::path ResolvedTarget;

    [[nodiscard]] FileHandle& SourceFile() const noexcept { return Source ? *Source : *Target; }
    [[nodiscard]] bool SameFile() const noexcept { return !Source; }
};

// Opens and locks the source (File1) and the target (File2) as every run
// opens its files (OpenAndLockRunFiles): only regular files; one file named
// twice (any spelling, any link) is opened once. A source of length 0 ends
// the run with "Empty file" before the target is opened. A file held by
// another import is waited for up to `lockWait`, then refused. Refusals name
// the field and the file.
[[nodiscard]] std::variant<ImportFiles, ImportError> OpenImportFiles(const std::filesystem::path& source,
                                                                     const std::filesystem::path& target,
                                                                     TargetAccess access, FileSystem& files,
                                                                     std::chrono::milliseconds lockWait,
                                                                     const StopRequest* stop = nullptr);

}  // namespace pellux
