#pragma once

#include "cli/ExitStatus.h"
#include "engine/fields/ImportFields.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace pellux::cli {

struct ImportOptions {
    ImportFields Fields;  // the window's default texts where an option is left out
    bool DryRun = false;
    bool Recover = false;              // only undo an interrupted import into --file2
    std::optional<std::string> Batch;  // a batch file's path: its imports instead of the field options
};

// Reads the command line. Returns the options, or the exit status when the
// command line was a request for help or the version (printed to `out`) or a
// usage error (explained on `err`).
[[nodiscard]] std::variant<ImportOptions, int> ParseImportOptions(int argc, const char* const* argv, std::ostream& out,
                                                                  std::ostream& err);

}  // namespace pellux::cli
