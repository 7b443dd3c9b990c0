#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/batch/BatchFiles.h"
#include "engine/files/FileAccess.h"
#include "engine/patch/VcdiffPatch.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace pellux {

// The files an import run may create beside changing the target; an empty
// path asks for none.
struct RunOutputs {
    // The record from which the import can be taken back (not with a dry run).
    std::filesystem::path UndoRecord;
    // A VCDIFF patch from the target as it was to the target as imported
    // (with a dry run too: a patch can be published without importing). Of a
    // batch: the folder that gets one patch per target (BatchPatchPath).
    std::filesystem::path Patch;
    // The same patch handed to a stream (standard output) instead: only once
    // the target holds the import (with a dry run, once it is planned), so
    // that a run that is refused or fails hands it nothing. A sink that
    // cannot take the bytes throws FileAccessError, its Reason saying why.
    PatchSink PatchStream;
};

// Where a batch's patch of `target` goes in `folder`: the target's file name
// with ".vcdiff" appended, so that a mod of several targets can be
// published as one folder.
[[nodiscard]] std::filesystem::path BatchPatchPath(const std::filesystem::path& folder,
                                                   const std::filesystem::path& target);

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

// Hands the patch to outputs.PatchStream, when one is asked for: with
// `dryRun` the target as `plan` would leave it, else the target as it now
// is, which holds the import. A refusal when the stream does not take it
// all; after the import the target keeps it, and a stop is no longer looked
// at.
[[nodiscard]] std::optional<ImportError> StreamPatch(const RunOutputs& outputs, const ImportPlan& plan,
                                                     const ImportFiles& opened, const StopRequest* stop, bool dryRun);

// Removes the outputs after an import that did not happen (best effort):
// they describe a change the target does not hold.
void RemoveOutputs(const RunOutputs& outputs, FileSystem& files) noexcept;

// The same three for a batch, whose plans were made on `opened`: a patch per
// target (two targets of one file name are refused) and one undo record of
// the whole batch (WriteBatchUndoRecord).
[[nodiscard]] std::optional<ImportError> CheckBatchOutputs(const RunOutputs& outputs, const BatchFiles& opened,
                                                           FileSystem& files);
[[nodiscard]] std::optional<ImportError> WriteBatchOutputs(const RunOutputs& outputs,
                                                           const std::vector<ImportPlan>& plans,
                                                           const BatchFiles& opened, FileSystem& files,
                                                           const StopRequest* stop, bool dryRun);
void RemoveBatchOutputs(const RunOutputs& outputs, const BatchFiles& opened, FileSystem& files) noexcept;

}  // namespace pellux
