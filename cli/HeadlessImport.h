#pragma once

#include "cli/ExitStatus.h"
#include "cli/ImportOptions.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <iosfwd>

namespace pellux::cli {

// The engine's one run (RunImportOn), writing unless it is a dry run, or with
// --recover only the recovery of --file2 (RunRecoveryOn), or with --batch
// the imports of a batch file (RunHeadlessBatch). Prints the summary
// (or what the recovery did) to `out`, as text or JSON, messages to `err`.
// `stop` (which may be null) is set by the signal handlers. With
// `errIsTerminal` a long copy shows its progress on `err`. Returns the exit
// status, also when `out` could not take the summary.
[[nodiscard]] int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out,
                                    std::ostream& err, const StopRequest* stop = nullptr, bool errIsTerminal = false);

}  // namespace pellux::cli
