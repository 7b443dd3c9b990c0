#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/fields/ImportJob.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/JournaledWrite.h"
#include "engine/plan/ImportFiles.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pellux {

// Why a batch ended without importing, and which of its imports (0-based)
// that is about, when it is about one.
struct BatchRefusal {
    std::optional<std::size_t> Import;
    ImportError Error;
};

// One distinct file of a batch, open once for the whole batch however many
// imports name it and however they spell it: a lock is held per open, so a
// second open of the same file would conflict with the first.
struct BatchFile {
    std::filesystem::path Path;  // as the first import naming it gives it
    std::string Field;           // "File1" or "File2", as that import names it
    std::size_t FirstImport = 0;
    bool Target = false;             // some import writes it
    std::filesystem::path Resolved;  // set for targets: where its journal goes
    std::unique_ptr<FileHandle> Handle;
    FileIdentity Identity;
    std::uint64_t Length = 0;  // before the batch, read under the lock

    [[nodiscard]] NamedFile Shown() const { return DescribeFile(Field, Path); }
};

struct BatchFiles {
    struct Uses {
        std::size_t Source = 0;  // indices into Files; equal when one file
        std::size_t Target = 0;
    };
    std::vector<BatchFile> Files;
    std::vector<Uses> OfImport;  // one per import, in order

    // Every file, by the path it was opened by, as messages name it (NameAmong).
    [[nodiscard]] std::vector<KnownFile> Known() const;

    // For each of Files, the imports that write it, in order.
    [[nodiscard]] std::vector<std::vector<std::size_t>> ImportsInto() const;
};

// Opens every file the imports name, each once, only regular files: targets
// for update (for reading with TargetAccess::ReadOnly), the others for
// reading. Locks them for the whole batch, in the order every run locks in
// (LocksBefore), so that no two runs wait on each other in a circle: targets
// exclusively (shared for a dry run), sources shared. A file held by another
// import is waited for up to `lockWait`, then refused. Refusals name the
// import, the field and the file.
[[nodiscard]] std::variant<BatchFiles, BatchRefusal> OpenBatchFiles(const std::vector<ImportJob>& jobs,
                                                                    TargetAccess access, FileSystem& files,
                                                                    std::chrono::milliseconds lockWait,
                                                                    const StopRequest* stop = nullptr);

// Locks every file of `opened` (each open already, its identity read) as
// OpenBatchFiles does, and reads each length under its lock.
[[nodiscard]] std::optional<BatchRefusal> LockBatchFiles(BatchFiles& opened, TargetAccess access,
                                                         std::chrono::milliseconds lockWait, const StopRequest* stop);

// Deals with an interrupted import (or undo) into each target of `opened`,
// locked: rolled back before a change (RecoverTarget, what it did told in
// `notices`; each target's Length read again after it), a refusal for a dry
// run (`dry`), which changes nothing.
[[nodiscard]] std::optional<BatchRefusal> RecoverBatchTargets(BatchFiles& opened, bool dry, FileSystem& files,
                                                              const StopRequest* stop,
                                                              std::vector<std::string>& notices);

}  // namespace pellux
