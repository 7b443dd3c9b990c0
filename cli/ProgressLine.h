#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace pellux::cli {

// The one line on a terminal that shows how far a long copy has come (bytes
// copied of how many, percent, rate), redrawn in place and erased when the
// copy ends. A copy that ends within half a second shows nothing.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `terminal`, taking the time from `now` (a fixed clock in tests).
    explicit ProgressLine(std::ostream& terminal, std::function<Clock::time_point()> now = Clock::now);

    // A copy has `done` of `total` bytes done; 0 starts one. Draws when the
    // copy has run for more than half a second, at most ten times a second;
    // erases the line when `done` reaches `total`.
    void Update(std::uint64_t done, std::uint64_t total);
    // Erases the line, if one is shown, so that a message can take its place.
    void Clear();

    // How long a copy runs before the line appears, and how often it is redrawn.
    static constexpr Clock::duration Delay = std::chrono::milliseconds(500);
    static constexpr Clock::duration Interval = std::chrono::milliseconds(100);

private:
    void Draw(const std::string& text);

    std::ostream& terminal_;
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> start_;  // of the copy under way
    Clock::time_point drawn_;                 // when the line was last drawn
    std::size_t shown_ = 0;                   // the width of the line on the terminal; 0: none
};

// The line's text: "pellux-import: copied 12.0 MiB of 48.0 MiB (25%), 24.0 MiB/s".
[[nodiscard]] std::string ProgressText(std::uint64_t done, std::uint64_t total, ProgressLine::Clock::duration elapsed);

}  // namespace pellux::cli
