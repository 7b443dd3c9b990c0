#pragma once

#include "engine/CopyProgress.h"
#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/run/ImportFeedback.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <variant>
#include <vector>

namespace pellux {

// Shows the busy pointer for its lifetime; the pointer comes back on every
// way out of a run, after any message box has been closed.
class BusyPointer {
public:
    explicit BusyPointer(ImportFeedback& feedback) : feedback_(feedback) { feedback_.SetBusyPointer(true); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    BusyPointer(BusyPointer&&) = delete;
    BusyPointer& operator=(BusyPointer&&) = delete;
    ~BusyPointer() {
        try {
            feedback_.SetBusyPointer(false);
        } catch (...) {
            // Nothing is left to tell the user through a feedback that throws.
        }
    }

private:
    ImportFeedback& feedback_;
};

// The copy's progress, handed on to the run's feedback.
class FeedbackProgress final : public CopyProgress {
public:
    explicit FeedbackProgress(ImportFeedback& feedback) : feedback_(feedback) {}
    void Copied(std::uint64_t done, std::uint64_t total) override { feedback_.ShowProgress(done, total); }

private:
    ImportFeedback& feedback_;
};

// Runs `step`, turning what escapes it into an ImportError: a stop, a lack
// of memory, a fault nobody expected. What the feedback throws is not caught
// here: only its progress call passes through a step, and the write step
// takes what that throws for a failed write.
template <typename Step>
[[nodiscard]] auto Guarded(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "nothing was written");
    } catch (const std::bad_alloc&) {
        return NoMemoryError("", "not enough memory for the import");
    } catch (const std::exception& error) {
        return UnexpectedError(error.what());
    }
}

// Tells the user how a run ended: its error, if it ended with one, then
// what it did about interrupted runs it found (`notices`), in that order.
template <typename... Outcomes>
void TellUser(ImportFeedback& feedback, const std::variant<Outcomes...>& result,
              const std::vector<std::string>& notices = {}) {
    if (const auto* error = std::get_if<ImportError>(&result)) {
        feedback.ShowError(*error);
    }
    for (const std::string& notice : notices) {
        feedback.ShowMessage(notice);
    }
}

}  // namespace pellux
