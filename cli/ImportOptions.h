#pragma once

#include "engine/run/ImportFeedback.h"

#include <iosfwd>
#include <variant>

namespace pellux::cli {

struct ImportOptions {
    ImportFields Fields;  // the window's default texts where an option is left out
    bool DryRun = false;
};

// The exit status of a run that only printed help or the version.
inline constexpr int ExitHelpShown = 0;
// The exit status of a command line that cannot be read.
inline constexpr int ExitUsageError = 2;

// Reads the command line. Returns the options, or the exit status when the
// command line was a request for help or the version (printed to `out`) or a
// usage error (explained on `err`).
[[nodiscard]] std::variant<ImportOptions, int> ParseImportOptions(int argc, const char* const* argv, std::ostream& out,
                                                                  std::ostream& err);

}  // namespace pellux::cli
