#pragma once

#include "engine/ImportError.h"
#include "engine/run/ImportFeedback.h"
#include "engine/write/StopRequest.h"

#include <exception>
#include <new>

namespace pellux {

// What every run (one import, a recovery, a batch) wraps its work in.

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

// Runs `step`, turning what escapes it into an ImportError: a stop, a lack
// of memory, a fault nobody expected. What the feedback throws is not caught
// here: it never passes through a step.
template <typename Step>
[[nodiscard]] auto Guarded(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "nothing was written");
    } catch (const std::bad_alloc&) {
        return NoMemoryError("not enough memory for the import");
    } catch (const std::exception& error) {
        return UnexpectedError(error.what());
    }
}

}  // namespace pellux
