// The target as a plan would leave it, read without writing: the same bytes
// the write step then puts on disk, however the reads are cut.
#include "engine/plan/ImportedView.h"

#include "engine/files/RealFileSystem.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

// The block is 301 bytes long (Size1 + 1), with pointer fields at 30 and 80 and a lone occurrence
// at 200. The second pointer is 0x100 above the first, so with a stored length of 5001 the
// rewritten fields hold 5001 and 5257.
BlockShape TwoPairs(std::int32_t first) {
    return {300, {{10, first}, {60, first + 0x100}}, {200}};
}

// The view's bytes, read `chunk` bytes at a time, and a few past its end.
Bytes ReadWhole(FileHandle& view, std::size_t chunk) {
    // The 0xAA fill exposes any byte a read leaves unset: past the view's end ReadAt has to store
    // zeros.
    Bytes bytes(static_cast<std::size_t>(view.Size()) + 7, 0xAA);
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        view.ReadAt(at, std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)));
    }
    return bytes;
}

TEST(ImportedView, ReadsWhatTheWriteStepWrites) {
    // Where block and region overlap, the region is written later and wins: starting at 5001 -
    // 100, the block runs about 200 bytes into it. In the one-file shapes both are taken from the
    // file as it was before any write.
    const ScenarioShape shapes[] = {
        {"region appended at the target's end", 400'000, 0x1001, TwoPairs(0x20000), 5000, 5001, 0x201, false},
        {"region inside the target", 400'000, 0x1001, TwoPairs(0x20000), 600'000, 1000, 0x201, false},
        {"block over the stored length", 400'000, 0x1001, TwoPairs(0x20000), 5000, 5001, 5, false},
        {"region over the block", 400'000, 0x1001, TwoPairs(0x20000), 5000, 5001, 5001 - 100, false},
        {"block past the target's end, a gap before it", 400'000, 0x1001, TwoPairs(0x20000), 5000, 5001, 200'000,
         false},
        {"region reaching past the source's end", 0x1001 + 250, 0x1001, TwoPairs(0x1000), 5000, 5001, 0x201, false},
        {"one file, the region landing over where it is read", 0, 0x1001, TwoPairs(100'000), 400'000, 100'500, 0x201,
         true},
        {"one file, the block over where the region is read", 0, 0x1001, TwoPairs(100'000), 400'000, 300'000, 100'050,
         true},
    };
    for (const ScenarioShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        const Scenario s = MakeScenario(shape);
        TempFolder folder;
        const FieldReading reading = ReadFieldTexts(WriteFiles(folder, s));
        const ImportJob& job = std::get<ImportJob>(reading.Job);
        RealFileSystem files;
        auto opening = OpenImportFiles(job.File1, job.File2, TargetAccess::Update, files, DefaultLockWait);
        const ImportFiles& opened = std::get<ImportFiles>(opening);
        auto planned = PlanImport(job, reading.Size2Text, opened, files);
        // A failure here ends the whole test, not just this shape.
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(planned)) << std::get<ImportError>(planned).Message;
        const ImportPlan& plan = std::get<ImportPlan>(planned);

        ImportedView view(plan, *opened.Target, opened.SourceFile());
        Bytes expected = s.Expected;
        ASSERT_EQ(view.Size(), expected.size());
        // Seven zeros stand for the bytes ReadWhole asks for past the end.
        expected.resize(expected.size() + 7, 0);
        // Reads of 3 bytes split every 4-byte pointer field, so each has to come out right from
        // partial reads.
        for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{4093}, std::size_t{3}}) {
            SCOPED_TRACE(chunk);
            EXPECT_EQ(ReadWhole(view, chunk), expected);
        }
        // This has to precede ApplyImport, which changes the same file.
        EXPECT_EQ(folder.Read(s.TargetName()), s.TargetBefore()) << "the view wrote";
        EXPECT_THROW(view.WriteAt(0, expected), FileAccessError);

        // An empty result means no error; the plan and handles are those the view has just read
        // through.
        EXPECT_FALSE(ApplyImport(plan, opened, files));
        EXPECT_EQ(folder.Read(s.TargetName()), s.Expected);
    }
}

}  // namespace
}  // namespace pellux::test
