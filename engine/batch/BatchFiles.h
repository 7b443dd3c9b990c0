#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/fields/ImportJob.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/JournaledWrite.h"
#include "engine/plan/RunFiles.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pellux {

struct BatchFiles {
    struct Uses {
        std::size_t Source = 0;  // indices into Files; equal when one file
        std::size_t Target = 0;
    };
    std::vector<RunFile> Files;
    std::vector<Uses> OfImport;  // one per import, in order

    // Every file, by the path it was opened by, as messages name it (NameAmong).
    [[nodiscard]] std::vector<KnownFile> Known() const;

    // For each of Files, the imports that write it, in order.
    [[nodiscard]] std::vector<std::vector<std::size_t>> ImportsInto() const;
};

// Opens and locks every file the imports name as every run does
// (OpenAndLockRunFiles), each once however many imports name it: targets
// for update (for reading with TargetAccess::ReadOnly), the others for
// reading, locked for the whole batch. Refusals name the import, the field
// and the file.
[[nodiscard]] std::variant<BatchFiles, BatchRefusal> OpenBatchFiles(const std::vector<ImportJob>& jobs,
                                                                    TargetAccess access, FileSystem& files,
                                                                    std::chrono::milliseconds lockWait,
                                                                    const StopRequest* stop = nullptr);

// Deals with an interrupted import (or undo) into each target of `opened`,
// locked: rolled back before a change (RecoverTarget, what it did told in
// `notices`; each target's Length read again after it), a refusal for a dry
// run (`dry`), which changes nothing.
[[nodiscard]] std::optional<BatchRefusal> RecoverBatchTargets(BatchFiles& opened, bool dry, FileSystem& files,
                                                              const StopRequest* stop,
                                                              std::vector<std::string>& notices);

}  // namespace pellux
