#pragma once

#include "engine/ImportError.h"

namespace pellux::cli {

// Every exit status pellux-import gives, so that scripts can rely on them.
inline constexpr int ExitImported = 0;        // imported; with --dry-run: planned
inline constexpr int ExitHelpShown = 0;       // only help or the version was printed
inline constexpr int ExitNothingWritten = 1;  // the run ended without writing
inline constexpr int ExitUsageError = 2;      // the command line cannot be read
inline constexpr int ExitWriteFailed = 3;     // a write failed; the message says whether the target was restored
inline constexpr int ExitSignalBase = 128;    // plus the number of the signal that stopped the run

// The exit status that tells a script how a run with this error ended;
// `signal` is the one that stopped it, for kind Stopped.
[[nodiscard]] inline int ExitStatusFor(ImportErrorKind kind, int signal = 0) noexcept {
    if (kind == ImportErrorKind::Stopped) {
        return ExitSignalBase + signal;
    }
    return WroteNothing(kind) ? ExitNothingWritten : ExitWriteFailed;
}

}  // namespace pellux::cli
