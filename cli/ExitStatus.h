#pragma once

#include "engine/ImportError.h"

namespace pellux::cli {

// Every exit status pellux-import gives, so that scripts can rely on them;
// a run that ends with an error gives its kind's (ErrorKindRow::ExitStatus).
inline constexpr int ExitImported = 0;    // imported; with --dry-run: planned
inline constexpr int ExitHelpShown = 0;   // only help or the version was printed
using pellux::ExitNothingWritten;         // the run ended without writing
inline constexpr int ExitUsageError = 2;  // the command line cannot be read
using pellux::ExitSignalBase;             // plus the number of the signal that stopped the run
using pellux::ExitWriteFailed;            // a write failed; the message says whether the target was restored

// The exit status that tells a script how a run with this error ended;
// `signal` is the one that stopped it, for kind Stopped.
[[nodiscard]] constexpr int ExitStatusFor(ImportErrorKind kind, int signal = 0) noexcept {
    const ErrorKindRow& row = RowOf(kind);
    return row.ExitStatus == ExitSignalBase ? ExitSignalBase + signal : row.ExitStatus;
}

}  // namespace pellux::cli
