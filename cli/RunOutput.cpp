#include "cli/RunOutput.h"

#include "cli/ImportSummary.h"
#include "cli/JsonSummary.h"
#include "cli/ProgramName.h"

#include <ostream>
#include <string>

namespace pellux::cli {

void PrintImportResult(const ImportResult& result, bool dryRun, OutputFormat format, std::ostream& out) {
    if (format == OutputFormat::Json) {
        WriteJson(ImportResultJson(result, dryRun), out);
    } else if (const auto* plan = std::get_if<ImportPlan>(&result)) {
        PrintSummary(*plan, dryRun, out);
    }
}

void PrintRecoveryResult(const std::variant<Recovery, ImportError>& result, const NamedFile& target,
                         OutputFormat format, std::ostream& out) {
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

bool FinishOutput(std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) {
        return true;
    }
    err << MessagePrefix << "the summary could not be written to standard output\n" << std::flush;
    return false;
}

}  // namespace pellux::cli
