#include "cli/HeadlessImport.h"

#include "cli/ImportSummary.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"

#include <ostream>

namespace pellux::cli {

int ExitStatusFor(ImportErrorKind kind) noexcept {
    switch (kind) {
        case ImportErrorKind::EmptyFile:
        case ImportErrorKind::InvalidField:
        case ImportErrorKind::FileAccess:
        case ImportErrorKind::OutOfRange:
        case ImportErrorKind::NoMemory:
            return ExitNothingWritten;
        case ImportErrorKind::WriteFailed:
        case ImportErrorKind::RestoreFailed:
            return ExitWriteFailed;
    }
    return ExitWriteFailed;
}

int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err) {
    auto planned = PlanImport(options.Fields, files);
    if (const auto* refused = std::get_if<ImportError>(&planned)) {
        err << refused->Message << '\n';
        return ExitStatusFor(refused->Kind);
    }
    const ImportPlan& plan = std::get<ImportPlan>(planned);
    if (!options.DryRun) {
        if (const auto failed = ApplyImport(plan, files)) {
            err << failed->Message << '\n';
            return ExitStatusFor(failed->Kind);
        }
    }
    PrintSummary(plan, options.DryRun, out);
    return ExitImported;
}

}  // namespace pellux::cli
