#pragma once

#include "cli/ProgressLine.h"
#include "engine/run/ImportFeedback.h"

#include <iosfwd>
#include <string>

namespace pellux::cli {

// A run's feedback on a console: messages go to standard error, each on a
// line of its own after the program's name, an error's with the file it is
// about; the copy's progress goes to
// `progress` (null: none is shown). There is no field to rewrite (the
// summary prints the Size2 text) and no pointer.
class ConsoleFeedback final : public ImportFeedback {
public:
    ConsoleFeedback(std::ostream& err, ProgressLine* progress) : err_(err), progress_(progress) {}

    void SetSize2Text(const std::string& /*text*/) override {}
    void SetBusyPointer(bool /*busy*/) override {}
    void ShowMessage(const std::string& text) override;
    // The message with the file in front where it names none ("Empty file").
    void ShowError(const ImportError& error) override { ShowMessage(FullMessage(error)); }
    void ShowProgress(std::uint64_t done, std::uint64_t total) override;

private:
    std::ostream& err_;
    ProgressLine* progress_;
};

}  // namespace pellux::cli
