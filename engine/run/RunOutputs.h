#pragma once

#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"
#include "engine/write/StopRequest.h"

#include <filesystem>
#include <optional>

namespace pellux {

// The files an import run may create beside changing the target; an empty
// path asks for none.
struct RunOutputs {
    // The record from which the import can be taken back (not with a dry run).
    std::filesystem::path UndoRecord;
    // A VCDIFF patch from the target as it was to the target as imported
    // (with a dry run too: a patch can be published without importing).
    std::filesystem::path Patch;
};

// Refuses, before anything is written, an output whose path names a file
// that exists (the source and the target among them: none is ever
// overwritten), two outputs at one path, and an output with the name of a
// journal or of a batch's commit marker.
[[nodiscard]] std::optional<ImportError> CheckOutputs(const RunOutputs& outputs, const ImportFiles& opened,
                                                      FileSystem& files);

// Writes the outputs of `plan` (with `dryRun`, only the patch), each durable
// before the target's first change. Refuses, removing what it wrote, when
// one cannot be written.
[[nodiscard]] std::optional<ImportError> WriteOutputs(const RunOutputs& outputs, const ImportPlan& plan,
                                                      const ImportFiles& opened, FileSystem& files,
                                                      const StopRequest* stop, bool dryRun);

// Removes the outputs after an import that did not happen (best effort):
// they describe a change the target does not hold.
void RemoveOutputs(const RunOutputs& outputs, FileSystem& files) noexcept;

}  // namespace pellux
