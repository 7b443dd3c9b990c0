// A write that fails at any point of the write step (journal, region, block,
// length) leaves the target exactly as it was, content and length, says so,
// and leaves no journal behind.
#include "engine/plan/PlanImport.h"
#include "engine/run/ImportRun.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/EveryCrash.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlanAndApply.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

// The region overwrites existing bytes and grows the file; the block lies
// inside the file; so every write has something to save. In one chunk or
// several, and within one file.
const ScenarioShape Shapes[] = {
    WriteLayout("over existing bytes"),
    WriteLayout("several chunks past the end"),
    WriteLayout("one file"),
};

// The writes of a journal: its header, the saved bytes (a chunk at a time)
// and its trailer; then at least the region, the block and the length.
constexpr std::size_t MinWrites = 3 + 3;

ImportPlan PlanOf(const ImportFields& fields) {
    FaultyFileSystem files;
    auto planned = PlanFromFields(fields, files);
    if (auto* error = std::get_if<ImportError>(&planned)) {
        throw std::runtime_error(error->Message);
    }
    return std::get<ImportPlan>(std::move(planned));
}

TEST(WriteFault, AtEachWriteTheTargetIsRestored) {
    for (const ScenarioShape& shape : Shapes) {
        SCOPED_TRACE(shape.Name);
        const Scenario s = MakeScenario(shape);
        TempFolder folder;
        const ImportFields fields = WriteFiles(folder, s);
        const std::string target = s.TargetName();
        const ImportPlan plan = PlanOf(fields);
        const std::set<std::string> listing = folder.Listing();

        FaultyFileSystem counting;
        ASSERT_FALSE(ApplyPlan(plan, counting));
        ASSERT_EQ(folder.Read(target), s.Expected);
        EXPECT_EQ(folder.Listing(), listing);
        const std::size_t writes = counting.Writes();
        ASSERT_GE(writes, MinWrites);

        for (std::size_t k = 1; k <= writes; ++k) {
            SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes << " fails");
            folder.Write(target, s.TargetBefore());
            const ImportPlan again = PlanOf(fields);
            FaultyFileSystem files;
            files.FailWrite = k;
            const auto error = ApplyPlan(again, files);
            ASSERT_TRUE(error);
            if (error->Kind == ImportErrorKind::FileAccess) {
                EXPECT_NE(error->Message.find("nothing was written"), std::string::npos) << error->Message;
            } else {
                EXPECT_EQ(error->Kind, ImportErrorKind::WriteFailed);
                EXPECT_NE(error->Message.find("was restored as it was"), std::string::npos) << error->Message;
            }
            EXPECT_NE(error->Message.find("No space left on device"), std::string::npos) << error->Message;
            EXPECT_TRUE(folder.Read(target) == s.TargetBefore());
            EXPECT_EQ(folder.Listing(), listing);
        }
    }
}

// Every step of every kind (a create, write, resize, allocate, sync, removal
// or folder sync) failing in turn, on files in memory: the run says which
// step failed and what became of the target, which is as it was, or as
// imported when only making it durable failed; no journal is kept but for
// the recovery, and the next run imports.
TEST(WriteFault, AtEachStepOfAnyKindTheTargetIsRestoredOrKeptAndSaidSo) {
    for (const ScenarioShape& shape : Shapes) {
        SCOPED_TRACE(shape.Name);
        const MemoryDisk disk = MemoryDiskOf(shape);
        const auto import = [&](MemoryFileSystem& files) {
            RecordingFeedback feedback;
            return RunImportOn(disk.Fields, files, feedback);
        };
        const Contents before = ContentsOf(disk.Files());
        Contents imported = before;
        imported[disk.Target] = disk.s.Expected;
        ForEveryFault(disk.Files(), import, [&](MemoryFileSystem& files, const ImportResult& result) {
            ASSERT_TRUE(std::holds_alternative<ImportError>(result));
            const ImportError& error = std::get<ImportError>(result);
            ExpectFailedRun(error, files, before, imported, [&](MemoryFileSystem& f) {
                RecordingFeedback feedback;
                static_cast<void>(RunRecoveryOn(disk.Target, f, feedback));
            });
            const bool write = files.FailStep->Kind == MemoryFileSystem::StepKind::Write;
            EXPECT_NE(error.Message.find(write ? "No space left on device" : "Input/output error"), std::string::npos)
                << error.Message;
            if (error.Kind == ImportErrorKind::WriteFailed && error.Cause != ImportErrorKind::NotDurable) {
                EXPECT_NE(error.Message.find("was restored as it was"), std::string::npos) << error.Message;
            }
            if (ContentsOf(files) != before) {
                return;  // the import stands, its journal kept until it is durable
            }
            files.FailStep.reset();
            ASSERT_TRUE(std::holds_alternative<ImportPlan>(import(files)));
            EXPECT_EQ(ContentsOf(files), imported);
        });
    }
}

TEST(WriteFault, ARestoreThatFailsTooIsReportedAsSuchAndKeepsTheJournal) {
    const Scenario s = MakeScenario(Shapes[0]);
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    FaultyFileSystem counting;
    ASSERT_FALSE(ApplyPlan(PlanOf(fields), counting));

    folder.Write(s.TargetName(), s.Target);
    FaultyFileSystem files;
    files.FailWrite = counting.Writes();  // the length, the last write
    files.KeepFailing = true;
    const auto error = ApplyPlan(PlanOf(fields), files);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind, ImportErrorKind::RestoreFailed);
    EXPECT_NE(error->Message.find("could not be restored"), std::string::npos) << error->Message;
    EXPECT_NE(error->Message.find("pellux-import --recover"), std::string::npos) << error->Message;
    EXPECT_TRUE(folder.Listing().contains(s.TargetName() + ".pellux-journal"));

    // Once the disk takes writes again, the recovery finishes the rollback.
    RealFileSystem healthy;
    RecordingFeedback feedback;
    const auto recovered = RunRecoveryOn(folder.Path(s.TargetName()), healthy, feedback);
    ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
    EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::RolledBack);
    EXPECT_EQ(folder.Read(s.TargetName()), s.Target);
    EXPECT_FALSE(folder.Listing().contains(s.TargetName() + ".pellux-journal"));
}

// The journal must take its place beside the target before anything is
// written; a folder that cannot take it ends the run with nothing written.
TEST(WriteFault, AJournalTheFolderCannotTakeIsRefusedBeforeAnyWrite) {
    const Scenario s = MakeScenario(Shapes[0]);
    TempFolder folder;
    const ImportPlan plan = PlanOf(WriteFiles(folder, s));
    const std::set<std::string> listing = folder.Listing();

    FaultyFileSystem full;
    full.FailCreate = true;
    const auto error = ApplyPlan(plan, full);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind, ImportErrorKind::FileAccess);
    const std::u8string root = std::filesystem::canonical(folder.Root()).u8string();
    EXPECT_NE(error->Message.find("its journal could not be written in the folder \"" +
                                  std::string(root.begin(), root.end()) + "\" (No space left on device)"),
              std::string::npos)
        << error->Message;
    EXPECT_NE(error->Message.find("nothing was written"), std::string::npos) << error->Message;
    EXPECT_EQ(full.Writes(), 0U);
    EXPECT_EQ(folder.Read(s.TargetName()), s.Target);
    EXPECT_EQ(folder.Listing(), listing);
}

}  // namespace
}  // namespace pellux::test
