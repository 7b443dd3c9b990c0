/*
 * Prints messages and copy progress for a console; a message first clears the progress line, so
 * its text does not run into it.
 */
#include "cli/ConsoleFeedback.h"

#include "cli/ProgramName.h"

#include <ostream>

namespace pellux::cli {

void ConsoleFeedback::ShowMessage(const std::string& text) {
    if (progress_ != nullptr) {
        progress_->Clear();
    }
    err_ << MessagePrefix << text << '\n';
}

void ConsoleFeedback::ShowProgress(std::uint64_t done, std::uint64_t total) {
    if (progress_ != nullptr) {
        progress_->Update(done, total);
    }
}

}  // namespace pellux::cli
