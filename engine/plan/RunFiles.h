#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellux {

// How long a run waits for a file that another import holds before it gives up.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};

enum class TargetAccess {
    Update,    // the run will write: targets opened for update, locked exclusively
    ReadOnly,  // a dry run: targets opened for reading, locked shared; needs no write permission
};

// The one order in which every run takes the locks of its files (a single
// import, an undo, a batch): by device, then by index. Runs that lock in one
// order never wait on each other in a circle, so two imports that cross (A
// into B and B into A) end one after the other instead of both giving up.
[[nodiscard]] bool LocksBefore(const FileIdentity& a, const FileIdentity& b) noexcept;

// Why a run ended without writing, and which of its imports (0-based; a
// single import is import 0) that is about, when it is about one.
struct BatchRefusal {
    std::optional<std::size_t> Import;
    ImportError Error;
};

// A file a run names: a field of one of its imports.
struct FileRequest {
    std::filesystem::path Path;
    std::string_view Field;  // "File1" or "File2": how messages name it
    std::size_t Import = 0;  // the import of the run that names it
    bool Target = false;     // that import writes it
    // A source: a file of length 0 ends the run with "Empty file" as soon as
    // it is open, before the files after it are opened.
    bool RefuseEmpty = false;
};

// One distinct file of a run, open once however many imports name it and
// however they spell it: a lock is held per open, so a second open of the
// same file would conflict with the first.
struct RunFile {
    // As the first import that writes it names it, or else the first naming
    // it: a refusal about the file is about the field that needs it most.
    std::filesystem::path Path;
    std::string Field;
    std::size_t FirstImport = 0;
    bool Target = false;             // some import writes it
    std::filesystem::path Resolved;  // set for targets: where its journal goes
    std::unique_ptr<FileHandle> Handle;
    FileIdentity Identity;
    std::uint64_t Length = 0;  // read under the lock

    [[nodiscard]] NamedFile Shown() const { return DescribeFile(Field, Path); }
};

struct RunFiles {
    std::vector<RunFile> Files;
    std::vector<std::size_t> OfRequest;  // for each request, in order, its index into Files
};

// Opens every file `requests` names, each once and in their order, only
// regular files: targets for update (for reading with TargetAccess::ReadOnly),
// the others for reading. Finds where each target's journal goes. A failure
// is refused naming the import, the field and the file. Looks at `stop`
// (which may be null) before each open.
[[nodiscard]] std::variant<RunFiles, BatchRefusal> OpenRunFiles(std::span<const FileRequest> requests,
                                                                TargetAccess access, FileSystem& files,
                                                                const StopRequest* stop);

// Locks every file of `opened` for the whole run, in the order every run
// locks in (LocksBefore): targets exclusively (shared for a dry run), the
// others shared; reads each length under its lock. A file held by another
// import is waited for up to `lockWait` (looking at `stop`, which may be
// null, while it waits: RunStopped), then refused as busy.
[[nodiscard]] std::optional<BatchRefusal> LockRunFiles(RunFiles& opened, TargetAccess access,
                                                       std::chrono::milliseconds lockWait, const StopRequest* stop);

// The one way a run opens and locks its files: OpenRunFiles, then LockRunFiles.
[[nodiscard]] std::variant<RunFiles, BatchRefusal> OpenAndLockRunFiles(std::span<const FileRequest> requests,
                                                                       TargetAccess access, FileSystem& files,
                                                                       std::chrono::milliseconds lockWait,
                                                                       const StopRequest* stop);

// The target of a run that writes one file and reads none (an undo, a
// recovery), named as File2, opened and locked as OpenAndLockRunFiles does.
[[nodiscard]] std::variant<RunFile, ImportError> OpenAndLockTarget(const std::filesystem::path& path, FileSystem& files,
                                                                   std::chrono::milliseconds lockWait,
                                                                   const StopRequest* stop);

}  // namespace pellux
