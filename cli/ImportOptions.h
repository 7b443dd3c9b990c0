#pragma once

#include "cli/ExitStatus.h"
#include "engine/fields/ImportFields.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pellux::cli {

// The path that stands for standard input (--batch) or output (--patch-out).
inline constexpr std::string_view StandardStreamName = "-";

struct ImportOptions {
    ImportFields Fields;  // the window's default texts where an option is left out
    bool DryRun = false;
    bool Recover = false;              // only undo an interrupted import into --file2
    std::string UndoRecord;            // --undo-record: where to keep the import's undo record; empty: none
    std::string PatchOut;              // --patch-out: where to write the import as a VCDIFF patch; empty: none
                                       // (StandardStreamName: to standard output)
    std::string Undo;                  // --undo: the record of the import to take back; empty: import instead
    bool File2Given = false;           // whether --file2 was on the command line (--undo names the target so)
    std::optional<std::string> Batch;  // a batch file's path: its imports instead of the field options
    bool Json = false;                 // print the result as one JSON object
    bool Scan = false;                 // only list where ident1 occurs in File1, and its pointer pairs
};

// Reads the command line. Returns the options, or the exit status when the
// command line was a request for help or the version (printed to `out`) or a
// usage error (explained on `err`).
[[nodiscard]] std::variant<ImportOptions, int> ParseImportOptions(int argc, const char* const* argv, std::ostream& out,
                                                                  std::ostream& err);

}  // namespace pellux::cli
