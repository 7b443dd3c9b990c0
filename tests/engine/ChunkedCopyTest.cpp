// The chunked copy within one file and between files, with chunks smaller
// than the copy so that the order of chunks matters.
#include "engine/files/BufferedCopy.h"
#include "engine/files/RealFileSystem.h"
#include "engine/write/CopyRange.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellux::test {
namespace {

struct Case {
    const char* name;
    std::uint64_t from, to, count, fromEnd;
};

TEST(ChunkedCopy, WithinOneFileEveryByteIsReadBeforeItIsOverwritten) {
    const Case cases[] = {
        {"destination above, overlapping", 10, 17, 40, 100}, {"destination below, overlapping", 30, 21, 40, 100},
        {"destination past the end", 90, 120, 30, 100},      {"source past the end reads 0", 80, 5, 30, 100},
        {"fromEnd below the file's end", 10, 17, 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = Filler(100, 9);
        Bytes expected = original;
        Put(expected, c.to, Slice(Slice(original, 0, c.fromEnd), c.from, c.count));

        TempFolder folder;
        folder.Write("f", original);
        RealFileSystem files;
        {
            const auto file = files.OpenUpdate(folder.Path("f"));
            Bytes buffer(7);
            CopyChunked(*file, c.from, c.fromEnd, *file, c.to, c.count, c.to > c.from, buffer);
        }
        EXPECT_EQ(folder.Read("f"), expected);
    }
}

// The copy the file system makes itself, in steps: the bytes are those of
// reading the source (cut at fromEnd, or where it really ends, with 0 after)
// and then writing them, in one file too; no step copies more than it may.
TEST(CopyRange, GivesTheBytesOfAReadThenAWriteInStepsOfBoundedSize) {
    struct StepCase {
        const char* name;
        bool oneFile;
        std::uint64_t from, to, count, fromEnd;
        std::size_t copySteps;  // steps that copy bytes (the others write 0)
    };
    const StepCase cases[] = {
        {"between files, several steps", false, 10, 5, 95, 200, 4},
        {"between files, fromEnd cuts the count", false, 10, 5, 95, 60, 2},
        {"between files, fromEnd past the source's real end", false, 150, 5, 95, 1000, 2},
        {"between files, from at fromEnd: all 0", false, 60, 5, 30, 60, 0},
        {"between files, past the target's end", false, 0, 300, 70, 200, 3},
        {"one file, apart", false, 0, 120, 50, 200, 2},
        {"one file, destination above, overlapping", true, 10, 17, 90, 200, 0},
        {"one file, destination below, overlapping", true, 30, 21, 90, 200, 0},
        {"one file, overlapping, fromEnd cuts", true, 10, 17, 90, 40, 0},
    };
    constexpr std::uint64_t Step = 30;
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes source = Filler(200, 3);
        const Bytes target = Filler(100, 50);
        MemoryFileSystem files;
        files.Put("s", source);
        files.Put("t", target);
        const std::string written = c.oneFile ? "s" : "t";
        Bytes expected = c.oneFile ? source : target;
        Put(expected, c.to,
            Slice(Slice(source, 0, std::min<std::uint64_t>(c.fromEnd, source.size())), c.from, c.count));

        std::vector<MemoryFileSystem::Step> steps;
        files.Watch = [&](const MemoryFileSystem::Step& step) {
            steps.push_back(step);
        };
        {
            const auto to = files.OpenUpdate(written);
            const auto other = c.oneFile ? nullptr : files.OpenRead("s");
            Bytes buffer(7);
            CopyRange(other ? *other : *to, c.from, c.fromEnd, *to, c.to, c.count, c.oneFile, buffer, nullptr, Step);
        }
        EXPECT_EQ(files.Get(written), expected);
        std::uint64_t covered = 0;
        for (const MemoryFileSystem::Step& step : steps) {
            EXPECT_EQ(step.Kind, MemoryFileSystem::StepKind::Write);
            EXPECT_LE(step.Size, Step);
            covered += step.Size;
        }
        EXPECT_EQ(covered, c.count) << "every byte of the range written once";
        if (!c.oneFile) {
            // Zeros go in chunks of the buffer (7 bytes): the copy steps are the larger ones.
            const auto copies = std::count_if(steps.begin(), steps.end(),
                                              [](const MemoryFileSystem::Step& step) { return step.Size > 7; });
            EXPECT_LE(static_cast<std::size_t>(copies), c.copySteps);
        }
    }
}

// A stop asked for during the copy is seen before the next step: nothing
// more is written, and the run learns which signal it was. One asked for
// during the last step is left to the caller, who looks before its next write.
TEST(CopyRange, AStopIsSeenBeforeEachStep) {
    constexpr std::size_t Steps = 4;
    for (std::size_t k = 1; k <= Steps; ++k) {
        SCOPED_TRACE(testing::Message() << "stop asked during step " << k);
        MemoryFileSystem files;
        files.Put("s", Filler(200, 3));
        files.Put("t", {});
        StopRequest stop;
        std::size_t steps = 0;
        files.Watch = [&](const MemoryFileSystem::Step&) {
            if (++steps == k) {
                stop.Request(2);
            }
        };
        const auto from = files.OpenRead("s");
        const auto to = files.OpenUpdate("t");
        Bytes buffer(7);
        bool stopped = false;
        try {
            CopyRange(*from, 0, 200, *to, 0, 30 * Steps, false, buffer, &stop, 30);
        } catch (const RunStopped& ended) {
            EXPECT_EQ(ended.Signal, 2);
            stopped = true;
        }
        EXPECT_EQ(stopped, k < Steps);
        EXPECT_EQ(steps, k);
        EXPECT_EQ(files.Get("t"), Slice(Filler(200, 3), 0, 30 * k));
    }
}

}  // namespace
}  // namespace pellux::test

namespace pellux::test {
namespace {

// Every step it reports: from 0, only growing, to the whole count; for a
// copy through the file system, within one file, and past the source's end.
class RecordedProgress final : public CopyProgress {
public:
    void Copied(std::uint64_t done, std::uint64_t total) override {
        EXPECT_EQ(total, Total);
        Done.push_back(done);
    }
    std::uint64_t Total = 0;
    std::vector<std::uint64_t> Done;
};

TEST(CopyRangeProgress, ReportedFromZeroToTheCountAfterEachStep) {
    struct ProgressCase {
        const char* name;
        bool oneFile;
        std::uint64_t from, to, fromEnd;
    };
    const ProgressCase cases[] = {
        {"between files", false, 0, 0, 100},
        {"within one file, overlapping", true, 10, 17, 100},
        {"the source ends early", false, 80, 0, 100},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("a", Filler(100, 3));
        folder.Write("b", Filler(100, 5));
        RealFileSystem files;
        const auto to = files.OpenUpdate(folder.Path("a"));
        const auto from = c.oneFile ? nullptr : files.OpenRead(folder.Path("b"));
        Bytes buffer(7);
        RecordedProgress progress;
        progress.Total = 40;
        CopyRange(from ? *from : *to, c.from, c.fromEnd, *to, c.to, 40, c.oneFile, buffer, nullptr, 16, &progress);
        ASSERT_GE(progress.Done.size(), 3U);
        EXPECT_EQ(progress.Done.front(), 0U);
        EXPECT_EQ(progress.Done.back(), 40U);
        EXPECT_TRUE(std::is_sorted(progress.Done.begin(), progress.Done.end()));
    }
}

}  // namespace
}  // namespace pellux::test
