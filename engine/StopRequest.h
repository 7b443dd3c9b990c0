#pragma once

#include <atomic>

namespace pellux {

// A request from outside the run (a signal handler, say) to stop it early.
// The run looks at it between chunks of its work; once the target's last
// write is made it no longer does, and finishes.
class StopRequest {
public:
    // Safe to call from a signal handler: one lock-free store.
    void Request(int signal) noexcept { signal_.store(signal, std::memory_order_relaxed); }
    // The signal that asked to stop; 0 while none has.
    [[nodiscard]] int Signal() const noexcept { return signal_.load(std::memory_order_relaxed); }

private:
    static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only store to a lock-free atomic");
    std::atomic<int> signal_{0};
};

// Thrown at a chunk boundary when a stop was requested.
struct RunStopped {
    int Signal = 0;
};

// Throws RunStopped when `stop` (which may be null) has been requested.
inline void StopIfRequested(const StopRequest* stop) {
    if (stop != nullptr && stop->Signal() != 0) {
        throw RunStopped{stop->Signal()};
    }
}

}  // namespace pellux
