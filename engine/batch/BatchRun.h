#pragma once

#include "engine/ImportError.h"
#include "engine/fields/ImportFields.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"
#include "engine/run/ImportFeedback.h"
#include "engine/run/ImportRun.h"

#include <cstddef>
#include <filesystem>
#include <variant>
#include <vector>

namespace pellux {

// One import of a batch: its field texts, and the line of the batch file
// where its table starts, by which messages name it.
struct BatchEntry {
    ImportFields Fields;
    std::size_t Line = 0;
};

// What a batch did: the plans it carried out, in order (with
// RunMode::DryRun, those it would carry out), and the patches it wrote, one
// per target, when asked for.
struct BatchDone {
    std::vector<ImportPlan> Plans;
    std::vector<std::filesystem::path> Patches;
};

// How a batch ended: what it did, or why it wrote nothing or failed (every
// target then as it was before the batch, and no output left).
using BatchResult = std::variant<BatchDone, ImportError>;

// The batch counterpart of RunImportOn: all of `imports`, in order, as one
// transaction. Reads every import's field texts, opens every file once and
// locks it for the whole batch, rolls back an interrupted import into any target
// (a dry run refuses instead), plans each import against the files as the
// earlier ones leave them, writes the outputs asked for in
// `options.Outputs` (a patch per target, in the folder its Patch names, and
// an undo record of the whole batch; a dry run only the patches), and
// writes every target unless it is a dry run (WriteBatch), removing the
// outputs when that fails. The first refusal ends the batch with nothing written, naming
// the import by its number and line. Messages go to `feedback`, as for one
// import; the Size2 texts are only in the plans.
[[nodiscard]] BatchResult RunBatchOn(const std::vector<BatchEntry>& imports, FileSystem& files,
                                     ImportFeedback& feedback, const RunOptions& options = {});

}  // namespace pellux
