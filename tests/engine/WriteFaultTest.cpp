// A write that fails at any point of the write step (backup, region, block,
// length) leaves the target exactly as it was, content and length, and says so,
// whether the backup is kept in memory or in a scratch file.
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

constexpr std::int32_t Mib = 1 << 20;       // as the block's pointers hold it
constexpr std::size_t MibLength = 1 << 20;  // as a file length: products of it stay in size_t

const ScenarioShape Shapes[] = {
    // The region overwrites existing bytes and grows the file; the block lies
    // inside the file; so every write has something to back up.
    {"region over existing bytes",
     400'000,
     0x1001,
     {300, {{10, 0x20000}, {60, 0x20100}}, {}},
     300'000,
     200'000,
     0x2001},
    {"region of several chunks",
     3 * MibLength,
     0x1001,
     {300, {{10, Mib}, {60, Mib + 3 * Mib / 2}}, {}},
     Mib,
     500'000,
     0x2001},
    {"one file, several chunks",
     0,
     0x1001,
     {300, {{10, Mib}, {60, Mib + 3 * Mib / 2}}, {}},
     4 * MibLength,
     Mib + 300'000,
     0x201,
     true},
};

// Where the write step keeps what it saves: each scenario above fits in
// memory; a line of 0 sends it to a scratch file instead.
struct BackupMode {
    const char* Name;
    std::uint64_t InMemoryBytes;
    std::size_t Scratches;  // scratch files an import creates
    std::size_t MinWrites;  // region, block and length, plus the backup's when in a file
};

const BackupMode Modes[] = {
    {"backup in memory", BackupInMemoryBytes, 0, 3},
    {"backup in a scratch file", 0, 1, 5},
};

ImportPlan PlanOf(const ImportFields& fields) {
    FaultyFileSystem files;
    auto planned = PlanImport(fields, files);
    if (auto* error = std::get_if<ImportError>(&planned)) {
        throw std::runtime_error(error->Message);
    }
    return std::get<ImportPlan>(std::move(planned));
}

TEST(WriteFault, AtEachWriteTheTargetIsRestored) {
    for (const BackupMode& mode : Modes) {
        for (const ScenarioShape& shape : Shapes) {
            SCOPED_TRACE(std::string(shape.Name) + ", " + mode.Name);
            const Scenario s = MakeScenario(shape);
            TempFolder folder;
            const ImportFields fields = WriteFiles(folder, s);
            const std::string target = s.TargetName();
            const ImportPlan plan = PlanOf(fields);
            const std::set<std::string> listing = folder.Listing();
            const auto backups = BackupFilesInSystemTemp();

            FaultyFileSystem counting;
            ASSERT_FALSE(ApplyImport(plan, counting, mode.InMemoryBytes));
            ASSERT_EQ(folder.Read(target), s.Expected);
            EXPECT_EQ(counting.Scratches(), mode.Scratches);
            const std::size_t writes = counting.Writes();
            ASSERT_GE(writes, mode.MinWrites);

            for (std::size_t k = 1; k <= writes; ++k) {
                SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes << " fails");
                folder.Write(target, s.TargetBefore());
                FaultyFileSystem files;
                files.FailWrite = k;
                const auto error = ApplyImport(plan, files, mode.InMemoryBytes);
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
                EXPECT_EQ(BackupFilesInSystemTemp(), backups);
            }
        }
    }
}

TEST(WriteFault, ARestoreThatFailsTooIsReportedAsSuch) {
    for (const BackupMode& mode : Modes) {
        SCOPED_TRACE(mode.Name);
        const Scenario s = MakeScenario(Shapes[0]);
        TempFolder folder;
        const ImportPlan plan = PlanOf(WriteFiles(folder, s));
        FaultyFileSystem counting;
        ASSERT_FALSE(ApplyImport(plan, counting, mode.InMemoryBytes));

        folder.Write(s.TargetName(), s.Target);
        FaultyFileSystem files;
        files.FailWrite = counting.Writes();  // the length, the last write
        files.KeepFailing = true;
        const auto error = ApplyImport(plan, files, mode.InMemoryBytes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Kind, ImportErrorKind::RestoreFailed);
        EXPECT_NE(error->Message.find("could not be restored"), std::string::npos) << error->Message;
    }
}

// A backup too large for memory needs room in the folder for temporary files;
// one that fits in memory does not, so the usual import goes through even
// when that folder's disk is full.
TEST(WriteFault, ABackupTheTemporaryFolderHasNoRoomForIsRefusedBeforeAnyWrite) {
    const Scenario s = MakeScenario(Shapes[0]);
    TempFolder folder;
    const ImportPlan plan = PlanOf(WriteFiles(folder, s));
    const auto backups = BackupFilesInSystemTemp();

    FaultyFileSystem full;
    full.ClaimedSpace = 1000;
    const auto error = ApplyImport(plan, full, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind, ImportErrorKind::FileAccess);
    const std::u8string tempFolder = std::filesystem::temp_directory_path().u8string();
    EXPECT_NE(error->Message.find(std::string(tempFolder.begin(), tempFolder.end())), std::string::npos)
        << error->Message;
    EXPECT_NE(error->Message.find("not enough free space"), std::string::npos) << error->Message;
    EXPECT_NE(error->Message.find("nothing was written"), std::string::npos) << error->Message;
    EXPECT_EQ(full.Writes(), 0U);
    EXPECT_EQ(full.Scratches(), 0U);
    EXPECT_EQ(folder.Read(s.TargetName()), s.Target);
    EXPECT_EQ(BackupFilesInSystemTemp(), backups);

    FaultyFileSystem stillFull;
    stillFull.ClaimedSpace = 1000;
    EXPECT_FALSE(ApplyImport(plan, stillFull));
    EXPECT_EQ(stillFull.Scratches(), 0U);
    EXPECT_EQ(folder.Read(s.TargetName()), s.Expected);
}

}  // namespace
}  // namespace pellux::test
