#include "cli/ProgressLine.h"

#include "cli/ProgramName.h"

#include <array>
#include <cstdio>
#include <ostream>
#include <utility>

namespace pellux::cli {

namespace {

// A count of bytes in the largest binary unit that keeps it at 1 or more, with one decimal.
[[nodiscard]] std::string Bytes(double count) {
    constexpr std::array<const char*, 5> units{"bytes", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (count >= 1024.0 && unit + 1 < units.size()) {
        count /= 1024.0;
        ++unit;
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), unit == 0 ? "%.0f %s" : "%.1f %s", count, units.at(unit));
    return text.data();
}

}  // namespace

std::string ProgressText(std::uint64_t done, std::uint64_t total, ProgressLine::Clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Rounded down, so that 100% appears only when the copy is done.
    const auto percent =
        total == 0 ? 100 : static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(total));
    std::string text = std::string(MessagePrefix) + "copied " + Bytes(static_cast<double>(done)) + " of " +
                       Bytes(static_cast<double>(total)) + " (" + std::to_string(percent) + "%)";
    if (seconds > 0) {
        text += ", " + Bytes(static_cast<double>(done) / seconds) + "/s";
    }
    return text;
}

ProgressLine::ProgressLine(std::ostream& terminal, std::function<Clock::time_point()> now)
    : terminal_(terminal), now_(std::move(now)) {}

void ProgressLine::Update(std::uint64_t done, std::uint64_t total) {
    if (done >= total) {
        start_.reset();
        Clear();
        return;
    }
    const Clock::time_point now = now_();
    if (done == 0 || !start_) {
        start_ = now;
        return;
    }
    if (now - *start_ <= Delay || (shown_ > 0 && now - drawn_ < Interval)) {
        return;
    }
    drawn_ = now;
    Draw(ProgressText(done, total, now - *start_));
}

void ProgressLine::Clear() {
    if (shown_ > 0) {
        terminal_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
        shown_ = 0;
    }
}

void ProgressLine::Draw(const std::string& text) {
    // Spaces over what a longer line before left, rather than an escape
    // sequence: every terminal and console understands them.
    const std::size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
    terminal_ << '\r' << text << std::string(pad, ' ') << std::flush;
    shown_ = text.size() + pad;
}

}  // namespace pellux::cli
