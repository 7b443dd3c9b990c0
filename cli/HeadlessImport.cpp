#include "cli/HeadlessImport.h"

#include "cli/ImportSummary.h"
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

}  // namespace

int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err) {
    ConsoleFeedback feedback(err);
    const ImportResult result =
        RunImportOn(options.Fields, files, feedback, options.DryRun ? RunMode::DryRun : RunMode::Write);
    if (const auto* error = std::get_if<ImportError>(&result)) {
        return ExitStatusFor(error->Kind);
    }
    PrintSummary(std::get<ImportPlan>(result), options.DryRun, out);
    return ExitImported;
}

}  // namespace pellux::cli
