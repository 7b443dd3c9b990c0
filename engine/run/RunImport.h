#pragma once

#include "engine/fields/ImportFields.h"
#include "engine/files/FileAccess.h"
#include "engine/run/ImportFeedback.h"

namespace pellux {

// One Import run, as the window's Import button starts it: RunImportOn
// (engine/run/ImportRun.h) on the local files, writing. Returns nothing: every
// result lies in the target file or has been shown through feedback.
// Never throws.
void RunImport(const ImportFields& fields, ImportFeedback& feedback) noexcept;

// The same on the files `files` reaches, so that the window's run can be
// tried on a file system that fails on demand.
void RunImport(const ImportFields& fields, ImportFeedback& feedback, FileSystem& files) noexcept;

}  // namespace pellux
