#pragma once

#include "engine/ImportError.h"
#include "engine/batch/BatchRun.h"
#include "engine/journal/Recovery.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"
#include "engine/scan/IdentifierScan.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

namespace pellux::cli {

// How a run's result is printed on standard output.
enum class OutputFormat {
    Text,  // the summary for reading; nothing on a failure, whose message is on standard error
    Json,  // one JSON object, failures included (JsonSummary.h)
};

// Prints how a single import (with `dryRun`, its plan) ended, and which of
// `outputs` it wrote.
void PrintImportResult(const ImportResult& result, bool dryRun, const RunOutputs& outputs, OutputFormat format,
                       std::ostream& out);

// Prints how the recovery of `target` ended.
void PrintRecoveryResult(const std::variant<Recovery, ImportError>& result, const NamedFile& target,
                         OutputFormat format, std::ostream& out);

// Prints how a batch of `entries` (with `dryRun`, its plans) ended: each
// import's summary in order under a line naming it (its number, the line of
// the batch file its table starts at, its File2), then which of `outputs`
// it wrote.
void PrintBatchResult(const BatchResult& result, const std::vector<BatchEntry>& entries, bool dryRun,
                      const RunOutputs& outputs, OutputFormat format, std::ostream& out);

// Prints how an undo ended.
void PrintUndoResult(const std::variant<UndoDone, ImportError>& result, OutputFormat format, std::ostream& out);

// Prints what a scan found in File1 at `path` for ident1 (`ident1`, the
// bytes `bytes`).
void PrintScanResult(const ScanResult& scan, const std::filesystem::path& path, const std::string& ident1,
                     const std::array<std::uint8_t, 4>& bytes, OutputFormat format, std::ostream& out);

// Prints a run's refusal: in JSON its object; as text nothing, since the
// message is on standard error.
void PrintFailure(const ImportError& error, OutputFormat format, std::ostream& out);

// Flushes `out` and, when it did not take everything (a pipe whose reader
// went away, a full disk), says so on `err`. The run's outcome stands: the
// exit status still tells it. Returns whether `out` took everything.
bool FinishOutput(std::ostream& out, std::ostream& err);

// The end every run shares: prints how it ended with `print` on `out`, says
// on `err` when `out` did not take it all (FinishOutput), and gives the exit
// status: ExitImported, or that of the error it ended with (`error`, null
// when none), a stop counted by the signal `stop` (which may be null) saw.
[[nodiscard]] int EndRun(const ImportError* error, const StopRequest* stop, std::ostream& out, std::ostream& err,
                         const std::function<void(std::ostream&)>& print);

// The same for a run's result.
template <typename Done>
[[nodiscard]] int EndRun(const std::variant<Done, ImportError>& result, const StopRequest* stop, std::ostream& out,
                         std::ostream& err, const std::function<void(std::ostream&)>& print) {
    return EndRun(std::get_if<ImportError>(&result), stop, out, err, print);
}

}  // namespace pellux::cli
