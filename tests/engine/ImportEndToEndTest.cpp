// Whole imports on real files: every byte of the target, the source left
// alone, no other file created, and what the user is told.
#include "engine/files/RealFileSystem.h"
#include "engine/plan/PlanImport.h"
#include "engine/run/RunImport.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/PlanAndApply.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

// Three pointer pairs rising from `first`, and one more occurrence after them.
BlockShape ThreePairs(std::int32_t first) {
    // Offsets count from the block's start. Each pair brings two occurrences, so the block has 3 *
    // 2 + 1 = 7. The last pointer lies 0x300 above the first, which is the amount the stored
    // length grows by.
    return {300, {{10, first}, {60, first + 0x100}, {120, first + 0x300}}, {200}};
}

// Stops at the first difference, since printing whole files of this size would bury it. FAIL
// leaves this helper only; the calling test goes on.
void ExpectSameBytes(const Bytes& actual, const Bytes& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            FAIL() << "first difference at 0-based offset " << i << ": " << int{actual[i]} << " instead of "
                   << int{expected[i]};
        }
    }
}

void RunSeparateFiles(const Scenario& s) {
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    // Taken before the import, as the system's temporary folder may already hold such files; only
    // a change counts.
    const auto backupsBefore = BackupFilesInSystemTemp();

    RecordingFeedback feedback;
    RunImport(fields, feedback);

    // The exact list also proves that no error or question reached the user between the two busy
    // calls.
    EXPECT_EQ(feedback.Calls, (std::vector<std::string>{"size2:8860", "busy:1", "busy:0"}));
    ExpectSameBytes(folder.Read("target.bin"), s.Expected);
    EXPECT_EQ(folder.Read("source.bin"), s.Source);
    // Anything the import creates beside the target while it works must be gone by now.
    EXPECT_EQ(folder.Listing(), (std::set<std::string>{"source.bin", "target.bin"}));
    EXPECT_EQ(BackupFilesInSystemTemp(), backupsBefore);
}

TEST(ImportEndToEnd, WritesExactlyTheBlockTheRegionAndTheLength) {
    // Positions are 1-based: a target of 5000 bytes with stored length 5001 gets its region right
    // behind its last byte. A block of size 300 spans 301 bytes, so one placed at 5 covers the
    // stored length at 9 to 12, and one at 4901 reaches 5201, beyond the region's start at 5001. A
    // source of 0x1001 + 250 bytes ends 50 bytes before the block does.
    const ScenarioShape shapes[] = {
        {"region appended at the target's end", 400'000, 0x1001, ThreePairs(0x20000), 5000, 5001, 0x201, false},
        {"stored length below the target's end", 400'000, 0x1001, ThreePairs(0x20000), 300'000, 1000, 0x30001, false},
        {"stored length far below the end, region inside the target", 400'000, 0x1001, ThreePairs(0x20000), 600'000,
         1000, 0x201, false},
        {"block over the stored length", 400'000, 0x1001, ThreePairs(0x20000), 5000, 5001, 5, false},
        {"region over the block", 400'000, 0x1001, ThreePairs(0x20000), 5000, 5001, 5001 - 100, false},
        {"block past the target's end", 400'000, 0x1001, ThreePairs(0x20000), 5000, 5001, 200'000, false},
        {"block and region reaching past the source's end", 0x1001 + 250, 0x1001, ThreePairs(0x1000), 5000, 5001, 0x201,
         false},
        {"target shorter than 12 bytes", 400'000, 0x1001, ThreePairs(0x20000), 10, 0x0120, 0x40, false},
        {"falling pointers", 400'000, 0x1001, {300, {{10, 0x30000}, {60, 0x2F000}}, {}}, 5000, 5001, 0x201, false},
    };
    for (const ScenarioShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        RunSeparateFiles(MakeScenario(shape));
    }
}

TEST(ImportEndToEnd, HandWorkedSmallImport) {
    // Source: a 41-byte block at position 1 with a pair whose field (bytes 20
    // to 23) points at source position 100. Target: 50 bytes of AA with a
    // stored length of 40.
    Bytes source(300);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // The cast wraps at 256, so neighbouring bytes differ and a copy shifted by one shows up.
        source[i] = static_cast<std::uint8_t>(i);
    }
    // Two occurrences 8 apart, at 0 and 8, make the pair; its field is at 0 + 20.
    Put(source, 0, {0x89, 0x0C, 0xFD, 0xED, 4, 5, 6, 7, 0x89, 0x0C, 0xFD, 0xED});
    PutInt32LE(source, 20, 100);
    Bytes target(50, 0xAA);
    PutInt32LE(target, 8, 40);

    // The region starts at target position 40, which is index 39, so the last two of the block's
    // 41 bytes never show in the result.
    Bytes expected = Slice(source, 0, 39);  // block bytes 0..38; 39 and 40 lie under the region
    // The new identifier replaces the old one at 0. The second occurrence, at 8, is covered by the
    // stored length, which stays 40 because a single pointer gives no distance to add.
    Put(expected, 0, {0xD4, 0x04, 0x48, 0xE6, 4, 5, 6, 7, 40, 0, 0, 0});  // 8..11 hold the new length
    // The pointer moves with its region: 100 - 100 + 40 = 40.
    PutInt32LE(expected, 20, 40);
    // The region's length is the distance between the first and last pointer, here 0, plus 131'073
    // bytes.
    Put(expected, 39, Slice(source, 99, 131'073));  // source positions 100.. at target position 40..

    TempFolder folder;
    folder.Write("a", source);
    folder.Write("b", target);
    RecordingFeedback feedback;
    // Size1 is 40 for the 41-byte block, as it leaves out one byte.
    RunImport({folder.FieldText("a"), folder.FieldText("b"), "1", "40", "1", "12abc", "890CFDED", "D40448E6"},
              feedback);
    EXPECT_EQ(feedback.Calls, (std::vector<std::string>{"size2:12", "busy:1", "busy:0"}));
    ExpectSameBytes(folder.Read("b"), expected);
    EXPECT_EQ(folder.Read("a"), source);
}

TEST(ImportEndToEnd, PlanSaysWhatApplyWrites) {
    const Scenario s = MakeScenario({"plan", 400'000, 0x1001, ThreePairs(0x20000), 5000, 5001, 0x201, false});
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    RealFileSystem files;

    auto planned = PlanFromFields(fields, files);
    // The message is evaluated only if the assertion fails, so std::get does not throw when a plan
    // is there.
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(planned)) << std::get<ImportError>(planned).Message;
    const ImportPlan& plan = std::get<ImportPlan>(planned);
    EXPECT_EQ(folder.Read("target.bin"), s.Target) << "planning wrote to the target";
    EXPECT_EQ(plan.Occurrences, 7U);
    ASSERT_EQ(plan.Pointers.size(), 3U);
    // The third pair starts at 120 in the block and its field 20 bytes later.
    EXPECT_EQ(plan.Pointers[2].FieldIndex, 140U);
    EXPECT_EQ(plan.Pointers[2].OldValue, 0x20300);
    // Old value less the first pointer, plus the old stored length: 0x20300 - 0x20000 + 5001.
    EXPECT_EQ(plan.Pointers[2].NewValue, 5001 + 0x300);
    EXPECT_EQ(plan.FirstPointer, 0x20000);
    EXPECT_EQ(plan.RelocationDelta, 0x300);
    EXPECT_EQ(plan.OldStoredLength, 5001);
    EXPECT_EQ(plan.NewStoredLength, 5001 + 0x300);
    EXPECT_EQ(BlockTargetRange(plan).First, 0x201);
    // Last is included in the range, so First to Last spans 301 bytes.
    EXPECT_EQ(BlockTargetRange(plan).Last, 0x201 + 300);
    EXPECT_EQ(RegionTargetRange(plan).First, 5001);
    EXPECT_EQ(RegionTargetRange(plan).Last, 5001 + 0x300 + 131'072);
    EXPECT_EQ(RegionSourceRange(plan).First, 0x20000);
    EXPECT_EQ(LengthTargetRange().First, 9);
    EXPECT_EQ(LengthTargetRange().Last, 12);
    EXPECT_EQ(plan.Size2Text, "8860");

    // ApplyPlan's result tests false when nothing went wrong.
    EXPECT_FALSE(ApplyPlan(plan, files));
    ExpectSameBytes(folder.Read("target.bin"), s.Expected);
}

// One file as source and target: the region is the file as it was before any
// write, even where the region's own writes cover where it is read from.
TEST(ImportEndToEnd, SourceAndTargetTheSameFile) {
    const std::int32_t mib = 1 << 20;       // as the block's pointers hold it
    const std::size_t mibLength = 1 << 20;  // as a file length: products of it stay in size_t
    // The first case reads from 100'000 and writes from 100'500, so a plain copy from front to
    // back would overwrite bytes it has yet to read; landing below is the mirror case for a copy
    // from the back. The larger cases move 1.5 MiB + 131'073 bytes by 300'000, so the overlap
    // spans several pieces. In the last, the block lands at 100'050, inside the part the region is
    // read from, so the region's old bytes must be secured before the block is written.
    const ScenarioShape shapes[] = {
        {"region lands above where it is read, overlapping", 0, 0x1001, ThreePairs(100'000), 400'000, 100'500, 0x201,
         true},
        {"region lands below where it is read, overlapping", 0, 0x1001, ThreePairs(200'000), 400'000, 199'000, 0x201,
         true},
        {"several chunks, landing above",
         0,
         0x1001,
         {300, {{10, mib}, {60, mib + 3 * mib / 2}}, {}},
         4 * mibLength,
         mib + 300'000,
         0x201,
         true},
        {"several chunks, landing below",
         0,
         0x1001,
         {300, {{10, 2 * mib}, {60, 2 * mib + 3 * mib / 2}}, {}},
         4 * mibLength,
         2 * mib - 300'000,
         0x201,
         true},
        {"block written over where the region is read", 0, 0x1001, ThreePairs(100'000), 400'000, 300'000, 100'050,
         true},
    };
    for (const ScenarioShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        const Scenario s = MakeScenario(shape);
        TempFolder folder;
        // The folder must exist, or the path through it would not resolve everywhere.
        std::filesystem::create_directory(folder.Path("sub"));
        ImportFields fields = WriteFiles(folder, s);
        // Comparing the two path texts would take these for different files.
        fields.File2 = folder.FieldText("sub") + "/../source.bin";  // another spelling of the same file
        RecordingFeedback feedback;
        RunImport(fields, feedback);
        EXPECT_EQ(feedback.Calls, (std::vector<std::string>{"size2:8860", "busy:1", "busy:0"}));
        ExpectSameBytes(folder.Read("source.bin"), s.Expected);
    }
}

TEST(ImportEndToEnd, SameFileThroughALink) {
    const Scenario s = MakeScenario({"link", 0, 0x1001, ThreePairs(100'000), 400'000, 100'500, 0x201, true});
    TempFolder folder;
    ImportFields fields = WriteFiles(folder, s);
    std::error_code error;
    std::filesystem::create_symlink(folder.Path("source.bin"), folder.Path("link.bin"), error);
    if (error) {
        GTEST_SKIP() << "this system gives no symbolic links: " << error.message();
    }
    // The source is now named by the link and the target by the file itself, so only what the link
    // resolves to shows that they are one.
    fields.File1 = folder.FieldText("link.bin");
    RecordingFeedback feedback;
    RunImport(fields, feedback);
    ExpectSameBytes(folder.Read("source.bin"), s.Expected);
    // The link must not have been replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.bin")));
}

TEST(ImportEndToEnd, ALinkedTargetStaysLinked) {
    const Scenario s = MakeScenario({"hard link", 400'000, 0x1001, ThreePairs(0x20000), 5000, 5001, 0x201, false});
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    std::error_code error;
    std::filesystem::create_hard_link(folder.Path("target.bin"), folder.Path("t-link"), error);
    if (error) {
        GTEST_SKIP() << "this system gives no hard links: " << error.message();
    }
    RecordingFeedback feedback;
    RunImport(fields, feedback);
    // Reading through the other name shows the new bytes only if the import wrote into the
    // existing file. A new file renamed over target.bin would leave the old bytes here.
    ExpectSameBytes(folder.Read("t-link"), s.Expected);
}

}  // namespace
}  // namespace pellux::test
