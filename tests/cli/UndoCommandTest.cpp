// pellux-import --undo-record and --undo: what a script sees of them.
#include "engine/files/RealFileSystem.h"
#include "tests/cli/CommandRuns.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

// Imports with an undo record, undoes the import from that record and checks the exit status, the
// messages and the target's bytes after each step. Import adds a test's own options to the
// arguments of a working import, while an undo is given the record's path and nothing else.
// Between them the tests tell apart status 1 for a refusal, 2 for a wrong command line and 3 for a
// write that failed.
class UndoCommand : public testing::Test {
protected:
    void SetUp() override {
        scenario_ =
            MakeScenario({"cli", 400'000, 0x1001, {300, {{10, 0x20000}, {60, 0x20100}}, {}}, 300'000, 200'000, 0x2001});
        const ImportFields fields = WriteFiles(folder_, scenario_);
        importArgs_ = {"--file1",      fields.File1,  "--file2",    fields.File2, "--offset1",
                       fields.Offset1, "--size1",     fields.Size1, "--offset2",  fields.Offset2,
                       "--ident1",     fields.ident1, "--ident2",   fields.ident2};
        // Only the path is set here. The file must not exist when an import is told to write its
        // record there.
        record_ = folder_.FieldText("import.undo");
    }

    [[nodiscard]] std::vector<std::string> Import(std::vector<std::string> more) const {
        std::vector<std::string> args = importArgs_;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    Scenario scenario_;
    TempFolder folder_;
    std::vector<std::string> importArgs_;
    std::string record_;
};

TEST_F(UndoCommand, ImportsWithARecordThenUndoesAndSaysWhat) {
    RealFileSystem files;
    const CommandRun imported = RunArgs(Import({"--undo-record", record_}), files);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Expected);

    const CommandRun undone = RunArgs({"--undo", record_}, files);
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(undone.err, "");
    EXPECT_NE(undone.out.find("Undone: File2 \""), std::string::npos) << undone.out;
    // 300000 is the target length the scenario was made with; the undo has to bring back the
    // length as well as the bytes.
    EXPECT_NE(undone.out.find("its old length of 300000 bytes"), std::string::npos) << undone.out;
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);

    // The target holds its original bytes again, so it no longer matches the state the record
    // describes. The second undo is refused instead of writing the old bytes once more.
    const CommandRun again = RunArgs({"--undo", record_}, files);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_NE(again.err.find("no longer holds what the import left"), std::string::npos) << again.err;
}

TEST_F(UndoCommand, AnExistingRecordPathIsRefusedAndADryRunWritesNone) {
    RealFileSystem files;
    folder_.Write("import.undo", {1, 2, 3});
    const CommandRun refused = RunArgs(Import({"--undo-record", record_}), files);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("never overwritten"), std::string::npos) << refused.err;
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);
    EXPECT_EQ(folder_.Read("import.undo"), (Bytes{1, 2, 3}));

    // With the file still there, the dry run could be refused for the same reason as the import
    // above, and the last check could not show that a dry run creates no record.
    std::filesystem::remove(folder_.Path("import.undo"));
    const CommandRun dry = RunArgs(Import({"--undo-record", record_, "--dry-run"}), files);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("No undo record was written"), std::string::npos) << dry.out;
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("import.undo")));
}

TEST_F(UndoCommand, AFailedWriteOfTheUndoEndsWithStatus3AndTheImportKept) {
    RealFileSystem real;
    // The import runs on the real file system, so the counting one sees the writes of the undo
    // alone.
    ASSERT_EQ(RunArgs(Import({"--undo-record", record_}), real).status, 0);
    FaultyFileSystem counting;
    ASSERT_EQ(RunArgs({"--undo", record_}, counting).status, 0);
    // The counted undo has put the old bytes back. The failing one needs the imported target
    // again, or it would be refused before it writes.
    folder_.Write("target.bin", scenario_.Expected);
    FaultyFileSystem files;
    files.FailWrite = counting.Writes();  // the last: a write into the target
    const CommandRun run = RunArgs({"--undo", record_}, files);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("Undo failed"), std::string::npos) << run.err;
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Expected);
}

// Status 2 and not 1: the command line itself is rejected, so it does not matter that no record
// "r" has been made. args[2] is the option that does not go with --undo.
TEST(UndoCommandLine, UndoTakesNoImportOptions) {
    RealFileSystem files;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--undo", "r", "--dry-run"},
             {"--undo", "r", "--recover"},
             {"--undo", "r", "--undo-record", "s"},
             {"--undo", "r", "--file1", "a"},
             {"--undo", "r", "--ident1", "00000000"},
         }) {
        SCOPED_TRACE(args[2]);
        EXPECT_EQ(RunArgs(args, files).status, 2);
    }
}

}  // namespace
}  // namespace pellux::test
