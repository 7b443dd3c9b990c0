#pragma once

#include "engine/ImportError.h"
#include "engine/fields/ImportFields.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"
#include "engine/run/ImportFeedback.h"

#include <variant>

namespace pellux {

enum class RunMode {
    Write,   // plan, then write the target
    DryRun,  // plan only: read, check and say what would be written
};

// How a run ended: the plan it carried out (with RunMode::DryRun, the one it
// would carry out), or why it wrote nothing or failed.
using ImportResult = std::variant<ImportPlan, ImportError>;

// The one import run behind every front end, on the files `files` reaches:
// reads the field texts, hands the normalised Size2 text to `feedback`, shows
// the busy pointer, plans every read and check, writes the target unless it is
// a dry run, shows the message through `feedback` when the run is refused or a
// write fails, and restores the pointer on every way out. A fault inside the
// engine ends as an ImportError of kind Unexpected; only what `feedback`
// itself throws leaves this function (the pointer restored first).
[[nodiscard]] ImportResult RunImportOn(const ImportFields& fields, FileSystem& files, ImportFeedback& feedback,
                                       RunMode mode = RunMode::Write);

}  // namespace pellux
