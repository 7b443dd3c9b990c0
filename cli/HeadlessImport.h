#pragma once

#include "cli/ImportOptions.h"
#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"

#include <iosfwd>

namespace pellux::cli {

inline constexpr int ExitImported = 0;
inline constexpr int ExitNothingWritten = 1;
inline constexpr int ExitWriteFailed = 3;

// The exit status that tells a script how a run ended.
[[nodiscard]] int ExitStatusFor(ImportErrorKind kind) noexcept;

// Plans the import and, unless it is a dry run, applies it. Prints the
// summary to `out` when the run got through, the message to `err` when not.
// Returns the exit status.
[[nodiscard]] int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out,
                                    std::ostream& err);

}  // namespace pellux::cli
