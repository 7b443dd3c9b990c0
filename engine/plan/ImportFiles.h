#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace pellux {

// How long a run waits for a file that another import holds before it gives up.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};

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

enum class TargetAccess {
    Update,    // the run will write: opened for update, locked exclusively
    ReadOnly,  // a dry run: opened for reading, locked shared; needs no write permission
};

// Takes `lock` on `file`, trying again until `wait` has passed; false when
// another open still holds the file then. Looks at `stop` (which may be null)
// while it waits and throws RunStopped when a stop was asked for.
[[nodiscard]] bool LockWithin(FileHandle& file, FileLock lock, std::chrono::milliseconds wait,
                              const StopRequest* stop = nullptr);

// The one order in which every run takes the locks of its files (a single
// import, an undo, a batch): by device, then by index. Runs that lock in one
// order never wait on each other in a circle, so two imports that cross (A
// into B and B into A) end one after the other instead of both giving up.
[[nodiscard]] bool LocksBefore(const FileIdentity& a, const FileIdentity& b) noexcept;

// A file to lock, and how.
struct LockRequest {
    FileHandle* File = nullptr;
    FileLock Lock = FileLock::Shared;
};

// Locks every file of `requests` in the LocksBefore order of their
// identities, each waited for as LockWithin does. Returns the index in
// `requests` of the first file still held by another open when its wait
// ended (those locked before stay locked until their handles close); unset
// when all are locked. Throws RunStopped, and FileAccessError when an
// identity cannot be read.
[[nodiscard]] std::optional<std::size_t> LockInOrder(std::span<const LockRequest> requests,
                                                     std::chrono::milliseconds wait, const StopRequest* stop);

// Opens and locks the source (File1) and the target (File2): only regular
// files; one file named twice (any spelling, any link) is opened once. A
// source of length 0 ends the run with "Empty file" before the target is
// opened. Locks in the LocksBefore order. A file held by another import is
// waited for up to `lockWait`, then refused. Refusals name the field and the file.
[[nodiscard]] std::variant<ImportFiles, ImportError> OpenImportFiles(const std::filesystem::path& source,
                                                                     const std::filesystem::path& target,
                                                                     TargetAccess access, FileSystem& files,
                                                                     std::chrono::milliseconds lockWait,
                                                                     const StopRequest* stop = nullptr);

}  // namespace pellux
