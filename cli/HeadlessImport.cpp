#include "cli/HeadlessImport.h"

#include "cli/HeadlessBatch.h"
#include "cli/ImportSummary.h"
#include "engine/fields/ImportJob.h"
#include "engine/run/ImportRun.h"

#include <ostream>

namespace pellux::cli {

namespace {

// A run's feedback on a terminal: messages go to standard error; there is no
// field to rewrite (the summary prints the Size2 text) and no pointer.
class ConsoleFeedback final : public ImportFeedback {
public:
    explicit ConsoleFeedback(std::ostream& err) : err_(err) {}

    void SetSize2Text(const std::string& /*text*/) override {}
    void SetBusyPointer(bool /*busy*/) override {}
    void ShowMessage(const std::string& text) override { err_ << text << '\n'; }

private:
    std::ostream& err_;
};

[[nodiscard]] int Recover(const ImportOptions& options, FileSystem& files, std::ostream& out,
                          ImportFeedback& feedback) {
    const std::filesystem::path target = PathFromFieldText(options.Fields.File2);
    const auto recovered = RunRecoveryOn(target, files, feedback);
    if (const auto* error = std::get_if<ImportError>(&recovered)) {
        return ExitStatusFor(error->Kind);
    }
    const Recovery& recovery = std::get<Recovery>(recovered);
    out << (recovery.Outcome == RecoveryOutcome::NoJournal ? NoJournalNotice(DescribeFile("File2", target))
                                                           : recovery.Notice)
        << '\n';
    return ExitImported;
}

}  // namespace

int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
                      const StopRequest* stop) {
    ConsoleFeedback feedback(err);
    if (options.Recover) {
        return Recover(options, files, out, feedback);
    }
    if (options.Batch) {
        return RunHeadlessBatch(options, files, feedback, out, err, stop);
    }
    RunOptions run;
    run.Mode = options.DryRun ? RunMode::DryRun : RunMode::Write;
    run.Stop = stop;
    const ImportResult result = RunImportOn(options.Fields, files, feedback, run);
    if (const auto* error = std::get_if<ImportError>(&result)) {
        return ExitStatusFor(error->Kind, stop != nullptr ? stop->Signal() : 0);
    }
    PrintSummary(std::get<ImportPlan>(result), options.DryRun, out);
    return ExitImported;
}

}  // namespace pellux::cli
