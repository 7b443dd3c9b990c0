#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/fields/ImportFields.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/Recovery.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"
#include "engine/run/ImportFeedback.h"
#include "engine/run/RunOutputs.h"

#include <chrono>
#include <filesystem>
#include <variant>

namespace pellux {

enum class RunMode {
    Write,   // plan, then write the target
    DryRun,  // plan only: read, check and say what would be written
};

struct RunOptions {
    RunMode Mode = RunMode::Write;
    const StopRequest* Stop = nullptr;  // looked at between chunks of work; may be null
    std::chrono::milliseconds LockWait = DefaultLockWait;
    RunOutputs Outputs;  // files to create beside the target's change
};

// How a run ended: the plan it carried out (with RunMode::DryRun, the one it
// would carry out), or why it wrote nothing or failed.
using ImportResult = std::variant<ImportPlan, ImportError>;

// The one import run behind every front end, on the files `files` reaches:
// reads the field texts, hands the normalised Size2 text to `feedback`, shows
// the busy pointer, opens and locks source and target, refuses outputs whose
// paths are taken (RunOutputs), undoes an import into the target that was
// interrupted (a dry run refuses instead), plans every read and check, writes
// the outputs asked for (a dry run only the patch), writes the target unless
// it is a dry run (removing the outputs when that fails), hands the patch to
// the stream asked for (RunOutputs::PatchStream), shows the message
// through `feedback` when the run is refused or a write fails, then what it
// did about an interrupted import, and restores the pointer on every way out.
// A fault inside the engine ends as an ImportError of kind Unexpected; only
// what `feedback` itself throws leaves this function (the pointer restored
// first).
[[nodiscard]] ImportResult RunImportOn(const ImportFields& fields, FileSystem& files, ImportFeedback& feedback,
                                       const RunOptions& options = {});

// Only the recovery of the target at `path`: opens it for update, locks it
// and deals with its journal as a run would (RecoverTarget). A refusal goes
// to `feedback`; what was done is returned for the caller to report. `stop`
// is looked at while the lock is waited for and the journal read.
[[nodiscard]] std::variant<Recovery, ImportError> RunRecoveryOn(const std::filesystem::path& path, FileSystem& files,
                                                                ImportFeedback& feedback,
                                                                std::chrono::milliseconds lockWait = DefaultLockWait,
                                                                const StopRequest* stop = nullptr);

}  // namespace pellux
