#pragma once

#include "cli/ExitStatus.h"
#include "cli/ImportOptions.h"
#include "engine/files/FileAccess.h"

#include <iosfwd>

namespace pellux::cli {

// The engine's one run (RunImportOn), writing unless it is a dry run. Prints
// the summary to `out` when the run got through, the message to `err` when
// not. Returns the exit status.
[[nodiscard]] int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out,
                                    std::ostream& err);

}  // namespace pellux::cli
