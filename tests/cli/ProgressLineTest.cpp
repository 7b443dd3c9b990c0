// The progress line's timing and text, on a clock the test moves by hand.
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace pellux::test {
namespace {

using cli::ProgressLine;
using std::chrono::milliseconds;

// Drives the progress line through made-up copies and compares what it writes to a string stream
// with exact texts. Time stands still until a test moves now_, which the line reads through the
// lambda, so a limit can be met to the millisecond. now_ and terminal_ are declared before line_
// because line_ is built on them.
class ProgressLineTest : public testing::Test {
protected:
    ProgressLine::Clock::time_point now_{};
    std::ostringstream terminal_;
    ProgressLine line_{terminal_, [this] {
                           return now_;
                       }};
};

// At exactly 500 ms nothing is drawn yet, and the finishing update then has nothing to erase.
TEST_F(ProgressLineTest, ACopyWithinHalfASecondShowsNothing) {
    line_.Update(0, 1000);
    now_ += milliseconds(500);
    line_.Update(900, 1000);
    line_.Update(1000, 1000);
    EXPECT_EQ(terminal_.str(), "");
}

TEST_F(ProgressLineTest, ALongerCopyIsDrawnInPlaceAtMostTenTimesASecondAndErasedAtTheEnd) {
    line_.Update(0, 4 << 20);
    now_ += milliseconds(501);
    // 1 MiB in 0.501 s is 1.996 MiB/s, shown as 2.0.
    line_.Update(1 << 20, 4 << 20);
    const std::string first = terminal_.str();
    EXPECT_EQ(first, "\rpellux-import: copied 1.0 MiB of 4.0 MiB (25%), 2.0 MiB/s");

    now_ += milliseconds(50);  // too soon to redraw
    line_.Update(2 << 20, 4 << 20);
    EXPECT_EQ(terminal_.str(), first);

    now_ += milliseconds(449);  // one second in all
    line_.Update(3 << 20, 4 << 20);
    EXPECT_EQ(terminal_.str(), first + "\rpellux-import: copied 3.0 MiB of 4.0 MiB (75%), 3.0 MiB/s");

    // The length of the second text without its carriage return; erasing writes that many spaces.
    const std::size_t width = terminal_.str().size() - first.size() - 1;
    line_.Update(4 << 20, 4 << 20);
    EXPECT_TRUE(terminal_.str().ends_with('\r' + std::string(width, ' ') + '\r')) << terminal_.str();
}

TEST_F(ProgressLineTest, AShorterTextBlanksWhatTheLongerOneLeft) {
    line_.Update(0, 10'000);
    now_ += milliseconds(600);
    line_.Update(1000, 10'000);  // "1000 bytes of 9.8 KiB"
    const std::size_t width = terminal_.str().size() - 1;
    // This empties the captured text only; line_ still knows how wide its last text was. "1.0 KiB"
    // is three characters shorter than "1000 bytes", hence the three spaces that end the next
    // text.
    terminal_.str("");
    now_ += milliseconds(100);
    line_.Update(1024, 10'000);  // "1.0 KiB of 9.8 KiB"
    EXPECT_EQ(terminal_.str(), "\rpellux-import: copied 1.0 KiB of 9.8 KiB (10%), 1.4 KiB/s   ");
    EXPECT_EQ(terminal_.str().size(), width + 1);
    line_.Clear();
    line_.Clear();  // once erased, nothing more
    EXPECT_TRUE(terminal_.str().ends_with('\r' + std::string(width, ' ') + '\r'));
}

TEST_F(ProgressLineTest, EachCopyIsTimedFromItsOwnStart) {
    line_.Update(0, 100);
    now_ += milliseconds(400);
    line_.Update(100, 100);
    // Going back to 0 restarts the timing. Counted from the first copy, the 800 ms would be enough
    // to draw.
    line_.Update(0, 100);  // the next copy
    now_ += milliseconds(400);
    line_.Update(50, 100);
    EXPECT_EQ(terminal_.str(), "");
}

TEST(ProgressText, BytesInTheLargestUnitPercentAndRate) {
    EXPECT_EQ(cli::ProgressText(512, 2048, std::chrono::seconds(1)),
              "pellux-import: copied 512 bytes of 2.0 KiB (25%), 512 bytes/s");
    EXPECT_EQ(cli::ProgressText(std::uint64_t{3} << 30, std::uint64_t{4} << 30, std::chrono::seconds(2)),
              "pellux-import: copied 3.0 GiB of 4.0 GiB (75%), 1.5 GiB/s");
    // Rounded down: 100% is for a copy that is done.
    EXPECT_EQ(cli::ProgressText(999, 1000, std::chrono::seconds(0)),
              "pellux-import: copied 999 bytes of 1000 bytes (99%)");
}

}  // namespace
}  // namespace pellux::test
