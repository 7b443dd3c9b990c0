/*
 * Turns the outcome of a run into what standard output shows, then into an exit status. The
 * printers branch on the format first: JSON receives the result whole, errors included, while text
 * prints only a success and stays silent otherwise. EndRun is the shared ending: it runs the
 * caller's print callback, lets FinishOutput flush and check the stream, and only then derives the
 * status from the error, so a lost summary does not alter what the status says about the run.
 */
#include "cli/RunOutput.h"

#include "cli/ExitStatus.h"
#include "cli/ImportSummary.h"
#include "cli/JsonSummary.h"
#include "cli/ProgramName.h"
#include "cli/ScanSummary.h"

#include <ostream>
#include <string>
#include <vector>

namespace pellux::cli {

namespace {

// The lines that say which outputs a run wrote.
void PrintOutputsWritten(const std::vector<std::filesystem::path>& patches, const std::filesystem::path& undoRecord,
                         bool dryRun, std::ostream& out) {
    for (const std::filesystem::path& patch : patches) {
        out << "Patch written: " << DescribeOtherFile("the patch", patch).Shown << '\n';
    }
    // An empty path means there is no undo record to speak of. A dry run with a path still gets a
    // line, so the user learns why no record appeared.
    if (!undoRecord.empty()) {
        out << (dryRun ? "No undo record was written: a dry run changes nothing to undo."
                       : "Undo record written: " + DescribeOtherFile("the undo record", undoRecord).Shown)
            << '\n';
    }
}

}  // namespace

void PrintImportResult(const ImportResult& result, bool dryRun, const RunOutputs& outputs, OutputFormat format,
                       std::ostream& out) {
    if (format == OutputFormat::Json) {
        WriteJson(ImportResultJson(result, dryRun, outputs), out);
        return;
    }
    // Null when the result holds an error instead of a plan; as text that prints nothing.
    const auto* plan = std::get_if<ImportPlan>(&result);
    if (plan == nullptr) {
        return;
    }
    PrintSummary(*plan, dryRun, out);
    std::vector<std::filesystem::path> patches;
    // A patch path wins over the stream. The stream has no path to describe, so its line is
    // printed here and the list stays empty, leaving PrintOutputsWritten only the undo record.
    if (!outputs.Patch.empty()) {
        patches.push_back(outputs.Patch);
    } else if (outputs.PatchStream) {
        out << "Patch written: to standard output\n";
    }
    PrintOutputsWritten(patches, outputs.UndoRecord, dryRun, out);
}

void PrintBatchResult(const BatchResult& result, const std::vector<BatchEntry>& entries, bool dryRun,
                      const RunOutputs& outputs, OutputFormat format, std::ostream& out) {
    if (format == OutputFormat::Json) {
        WriteJson(BatchResultJson(result, entries, dryRun, outputs), out);
    } else if (const auto* done = std::get_if<BatchDone>(&result)) {
        // Plans and entries are matched by index, so entries must be in the same order and at
        // least as long. The printed number is k + 1: the plan at index 0 is "import 1".
        for (std::size_t k = 0; k < done->Plans.size(); ++k) {
            const ImportPlan& plan = done->Plans[k];
            out << "import " << k + 1 << " (line " << entries[k].Line
                << "): " << DescribeFile("File2", plan.Target).Shown << '\n';
            PrintSummary(plan, dryRun, out);
        }
        PrintOutputsWritten(done->Patches, outputs.UndoRecord, dryRun, out);
    }
}

void PrintUndoResult(const std::variant<UndoDone, ImportError>& result, OutputFormat format, std::ostream& out) {
    if (format == OutputFormat::Json) {
        WriteJson(UndoResultJson(result), out);
    } else if (const auto* undone = std::get_if<UndoDone>(&result)) {
        out << undone->Notice << '\n';
    }
}

void PrintRecoveryResult(const std::variant<Recovery, ImportError>& result, const NamedFile& target,
                         OutputFormat format, std::ostream& out) {
    // Null on an error. The notice is then empty: text output skips it, and JSON is given it
    // beside the error.
    const auto* recovery = std::get_if<Recovery>(&result);
    // The engine has nothing to tell when there was no journal; a script or a
    // user asking for a recovery is told so all the same.
    const std::string notice = recovery == nullptr                               ? std::string()
                               : recovery->Outcome == RecoveryOutcome::NoJournal ? NoJournalNotice(target)
                                                                                 : recovery->Notice;
    if (format == OutputFormat::Json) {
        WriteJson(RecoveryResultJson(result, notice), out);
    } else if (recovery != nullptr) {
        out << notice << '\n';
    }
}

void PrintScanResult(const ScanResult& scan, const std::filesystem::path& path, const std::string& ident1,
                     const std::array<std::uint8_t, 4>& bytes, OutputFormat format, std::ostream& out) {
    if (format == OutputFormat::Json) {
        WriteJson(ScanResultJson(scan, path, ident1), out);
    } else {
        PrintScanSummary(scan, DescribeFile("File1", path), ident1, bytes, out);
    }
}

void PrintFailure(const ImportError& error, OutputFormat format, std::ostream& out) {
    if (format == OutputFormat::Json) {
        WriteJson(FailureJson(error), out);
    }
}

int EndRun(const ImportError* error, const StopRequest* stop, std::ostream& out, std::ostream& err,
           const std::function<void(std::ostream&)>& print) {
    // Printing comes before the flush, so that the check in FinishOutput covers everything the
    // callback wrote.
    print(out);
    FinishOutput(out, err);
    if (error != nullptr) {
        // Without a stop request the signal passed on is 0.
        return ExitStatusFor(error->Kind, stop != nullptr ? stop->Signal() : 0);
    }
    return ExitImported;
}

bool FinishOutput(std::ostream& out, std::ostream& err) {
    // Buffered text can still fail on its way out, so the stream is tested only after the flush.
    // Stream errors stick: an earlier failed write, or the badbit main sets for a closed standard
    // output, is seen here too.
    out.flush();
    if (out) {
        return true;
    }
    err << MessagePrefix << "the summary could not be written to standard output\n" << std::flush;
    return false;
}

}  // namespace pellux::cli
