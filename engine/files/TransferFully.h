#pragma once

#include <cerrno>
#include <cstddef>

namespace pellux {

// How far a read or write of a whole span got.
struct TransferOutcome {
    std::size_t Done = 0;  // bytes moved; fewer than asked where a read met the file's end
    int Error = 0;         // the failed call's error number; 0 when none failed
};

// Moves `count` bytes through `step(done)`, one system read or write of the
// bytes from `done` on that returns how many it moved, 0 at the file's end,
// or -1 with errno set. The system may move fewer bytes than asked, and a
// signal may interrupt a call before it moves any: both are carried on.
template <typename Step>
[[nodiscard]] TransferOutcome TransferFully(std::size_t count, Step&& step) {
    TransferOutcome outcome;
    while (outcome.Done < count) {
        errno = 0;
        const auto moved = step(outcome.Done);
        if (moved > 0) {
            outcome.Done += static_cast<std::size_t>(moved);
        } else if (moved == 0) {
            break;
        } else if (errno != EINTR) {
            outcome.Error = errno != 0 ? errno : EIO;
            break;
        }
    }
    return outcome;
}

}  // namespace pellux
