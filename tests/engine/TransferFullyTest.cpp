// The loop under every positioned read and write: calls that move part of
// what was asked, are interrupted, meet the file's end or fail.
#include "engine/files/TransferFully.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <vector>

namespace pellux::test {
namespace {

// What one call of the fake system does.
struct Call {
    std::ptrdiff_t moves;  // bytes it moves (at most what is left), 0 for the file's end, -1 to fail
    int error = 0;         // errno when it fails
};

constexpr Call All{1 << 20};
constexpr Call Interrupted{-1, EINTR};

struct Case {
    const char* name;
    std::size_t count;
    std::vector<Call> calls;
    std::vector<std::size_t> asked;  // `done` as each call saw it
    TransferOutcome outcome;
};

TEST(TransferFully, CarriesOnUntilAllIsMovedTheFileEndsOrACallFails) {
    const Case cases[] = {
        {"one call moves all", 10, {All}, {0}, {10, 0}},
        {"nothing to move, no call", 0, {}, {}, {0, 0}},
        {"short calls go on where the last stopped", 10, {{3}, {2}, All}, {0, 3, 5}, {10, 0}},
        {"interrupted calls are made again", 10, {Interrupted, {4}, Interrupted, All}, {0, 0, 4, 4}, {10, 0}},
        {"the file's end stops a read early", 10, {{4}, {0}}, {0, 4}, {4, 0}},
        {"a failure stops with its error", 10, {{4}, {-1, EIO}}, {0, 4}, {4, EIO}},
        {"a full disk at once", 10, {{-1, ENOSPC}}, {0}, {0, ENOSPC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> asked;
        const TransferOutcome outcome = TransferFully(c.count, [&](std::size_t done) -> std::ptrdiff_t {
            if (asked.size() == c.calls.size()) {
                ADD_FAILURE() << "one call too many";
                return -1;
            }
            const Call call = c.calls[asked.size()];
            asked.push_back(done);
            if (call.moves < 0) {
                errno = call.error;
                return -1;
            }
            return std::min(call.moves, static_cast<std::ptrdiff_t>(c.count - done));
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(outcome.Done, c.outcome.Done);
        EXPECT_EQ(outcome.Error, c.outcome.Error);
    }
}

}  // namespace
}  // namespace pellux::test
