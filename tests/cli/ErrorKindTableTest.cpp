// The error kinds as scripts see them: one row per kind, whose exit status,
// JSON status and "nothing was written" agree, and the situations a script
// must meet with different actions each reported under its own cause, while
// the kind, the exit status and the JSON "kind" stay those of the broader
// kind it was split from.
#include "cli/ExitStatus.h"
#include "cli/JsonSummary.h"
#include "engine/ImportError.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace pellux::test {
namespace {

// Walks the table by index and casts each index to a kind, so the enum's values and the order of
// the rows must match. A kind added in the middle of one but not the other fails here.
TEST(ErrorKindTable, OneRowPerKindWhoseEndsAgree) {
    std::set<std::string_view> names;
    for (std::size_t k = 0; k < ErrorKinds.size(); ++k) {
        const ErrorKindRow& row = ErrorKinds[k];
        SCOPED_TRACE(row.Name);
        const auto kind = static_cast<ImportErrorKind>(k);
        EXPECT_EQ(row.Kind, kind);
        // Compares addresses, not contents: RowOf must hand back the table's own row and not a
        // copy.
        EXPECT_EQ(&RowOf(kind), &row);
        EXPECT_EQ(row.Name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
        EXPECT_TRUE(names.insert(row.Name).second) << "a second row named so";
        EXPECT_FALSE(row.Meaning.empty());

        EXPECT_EQ(WroteNothing(kind), row.WroteNothing);
        EXPECT_EQ(cli::ErrorKindName(kind), row.Name);
        EXPECT_EQ(cli::FailureStatus(kind), row.Status);
        // The status word fixes the other two columns: "refused" goes with nothing written and
        // exit status 1, "failed" with a possible write and 3, and the remaining word must be
        // "stopped".
        if (row.Status == "refused") {
            EXPECT_TRUE(row.WroteNothing);
            EXPECT_EQ(cli::ExitStatusFor(kind), 1);
        } else if (row.Status == "failed") {
            EXPECT_FALSE(row.WroteNothing);
            EXPECT_EQ(cli::ExitStatusFor(kind), 3);
        } else {
            EXPECT_EQ(row.Status, "stopped");
            EXPECT_FALSE(row.WroteNothing);
            // A stopped run's exit status is built from the second argument, here 128 + 15 = 143,
            // the way shells report a process ended by a signal.
            EXPECT_EQ(cli::ExitStatusFor(kind, 15), 128 + 15);
        }

        // A split kind ends as the kind it was split from, which is no split
        // kind itself: scripts that know only the broader kind see no change.
        const ErrorKindRow& broader = RowOf(row.SplitFrom);
        // A kind that was not split names itself in SplitFrom, so for it the checks below compare
        // a row with itself. For a split kind this line holds the split to one level: following
        // SplitFrom once is enough to reach the broader kind.
        EXPECT_EQ(broader.SplitFrom, broader.Kind);
        EXPECT_EQ(row.WroteNothing, broader.WroteNothing);
        EXPECT_EQ(row.ExitStatus, broader.ExitStatus);
        EXPECT_EQ(row.Status, broader.Status);
    }
    // Adding or removing a kind fails here until the number is changed too.
    EXPECT_EQ(ErrorKinds.size(), std::size_t{15});
}

// Checks the two names an error carries: Kind, the broad one, and Cause, the exact one. The JSON
// texts are spelled out rather than taken from the table, so that renaming a row, which scripts
// would notice, fails here.
TEST(ErrorKindTable, EveryErrorCarriesItsCauseInTheJson) {
    const ImportError busy = BusyFileError(DescribeFile("File2", "t.bin"));
    EXPECT_EQ(busy.Kind, ImportErrorKind::FileAccess);
    EXPECT_EQ(busy.Cause, ImportErrorKind::BusyFile);
    const cli::Json json = cli::ErrorJson(busy);
    EXPECT_EQ(json["kind"], "file_access");
    EXPECT_EQ(json["cause"], "busy_file");
    EXPECT_EQ(json["field"], "File2");
    // A kind nothing was split from is its own cause.
    const ImportError invalid = InvalidFieldError("Size1", "3OO", "is not a whole number");
    // The value "3OO" is a digit followed by two capital letters O, not three hundred.
    EXPECT_EQ(invalid.Cause, ImportErrorKind::InvalidField);
    EXPECT_EQ(cli::ErrorJson(invalid)["cause"], "invalid_field");
    EXPECT_EQ(cli::ErrorJson(EmptyFileError(DescribeFile("File1", "s.bin")))["cause"], "empty_file");
    // A batch names its import in front, and keeps the cause.
    EXPECT_EQ(InBatchImport(2, 9, busy).Cause, ImportErrorKind::BusyFile);
}

// Runs the import with the disk's field texts but on `files`, which the caller may have damaged or
// locked beforehand. LockWait is short so that the case with a held lock does not keep the test
// waiting.
[[nodiscard]] ImportResult ImportOn(const MemoryDisk& disk, MemoryFileSystem& files, RunMode mode = RunMode::Write) {
    RecordingFeedback feedback;
    RunOptions options;
    options.Mode = mode;
    options.LockWait = std::chrono::milliseconds(20);
    return RunImportOn(disk.Fields, files, feedback, options);
}

// Each case sets up one situation, runs it and hands back the result; the loop at the end holds
// all of them to the same checks on message, kind, cause, exit status and JSON.
TEST(ErrorKindTable, EachSituationEndsUnderItsCause) {
    // An import whose files are in memory, so that a crash or a failing
    // folder sync can be made at any step.
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    // A clean run first, to learn how many steps of each sort an import takes. The cases below
    // place their crash or fault by these counts, so they follow along when the import gains or
    // loses a step.
    MemoryFileSystem counting = disk.Files();
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(ImportOn(disk, counting)));
    const std::size_t steps = counting.Steps();

    struct Case {
        const char* situation;
        std::function<ImportResult()> run;
        ImportErrorKind kind;
        ImportErrorKind cause;
        int exitStatus;
        const char* said;
    };
    // The lambdas capture by reference and run later, in the loop, so `disk`, `counting` and
    // `steps` must outlive it. Each takes its own files from `disk`, so no case sees what another
    // did.
    const Case cases[] = {
        {"a file another run holds",
         [&] {
             MemoryFileSystem files = disk.Files();
             // The lock must still be held while the import tries for it, so `holder` has to live
             // until the return below.
             const auto holder = files.OpenUpdate("data/target.bin");
             EXPECT_TRUE(holder->TryLock(FileLock::Exclusive));
             return ImportOn(disk, files);
         },
         ImportErrorKind::FileAccess, ImportErrorKind::BusyFile, 1, "is being written by another import"},
        {"a dry run finding an interrupted import's journal",
         [&] {
             MemoryFileSystem files = disk.Files();
             // One less than the clean run's count puts the crash close to the end, at a point
             // where the journal is still there for the dry run to find.
             files.CrashAtStep = steps - 1;
             // The cast drops a result that ImportOn marks as not to be ignored; the crash leaves
             // none to look at.
             EXPECT_THROW(static_cast<void>(ImportOn(disk, files)), SimulatedCrash);
             MemoryFileSystem crashed = files.AfterKill();
             return ImportOn(disk, crashed, RunMode::DryRun);
         },
         ImportErrorKind::FileAccess, ImportErrorKind::JournalToRecover, 1, "pellux-import --recover"},
        {"no source file",
         [&] {
             MemoryFileSystem files = disk.Files();
             // This case and the next share a cause, so only the field named in the message tells
             // a script's user which of the two files is missing.
             files.Erase("data/source.bin");
             return ImportOn(disk, files);
         },
         ImportErrorKind::FileAccess, ImportErrorKind::MissingFile, 1, "File1 \"data/source.bin\": file not found"},
        {"no target file",
         [&] {
             MemoryFileSystem files = disk.Files();
             files.Erase("data/target.bin");
             return ImportOn(disk, files);
         },
         ImportErrorKind::FileAccess, ImportErrorKind::MissingFile, 1, "File2 \"data/target.bin\": file not found"},
        {"a journal that cannot be created",
         [&] {
             MemoryFileSystem files = disk.Files();
             // Faults count from 1, so this fails the first file the import creates, which the
             // expected message shows to be its journal.
             files.FailStep = MemoryFileSystem::Fault{MemoryFileSystem::StepKind::Create, 1};
             return ImportOn(disk, files);
         },
         ImportErrorKind::FileAccess, ImportErrorKind::FileAccess, 1, "its journal could not be written"},
        // An import's journal goes without a sync of its own: the undo's cut
        // is what can be made and then not made to last.
        {"an undo whose journal cannot be removed after its last change, the cut",
         [&] {
             const MemoryDisk appended = MemoryDiskOf(WriteLayout("appended"));
             MemoryFileSystem imported = appended.Files();
             RecordingFeedback feedback;
             RunOptions options;
             options.Outputs.UndoRecord = "data/import.undo";
             EXPECT_TRUE(std::holds_alternative<ImportPlan>(RunImportOn(appended.Fields, imported, feedback, options)));
             // The undo runs twice from the same imported state. The first, on one copy, goes
             // through and gives the number of removals; the second, on a fresh copy, fails at
             // exactly the last of them.
             MemoryFileSystem undoing = imported.AfterKill();
             EXPECT_TRUE(std::holds_alternative<UndoDone>(RunUndoOn("data/import.undo", undoing, feedback)));
             MemoryFileSystem files = imported.AfterKill();
             files.FailStep = MemoryFileSystem::Fault{MemoryFileSystem::StepKind::Remove,
                                                      undoing.StepsOf(MemoryFileSystem::StepKind::Remove)};
             auto undone = RunUndoOn("data/import.undo", files, feedback);
             EXPECT_EQ(files.Get("data/target.bin"), appended.s.Target) << "the target is undone";
             // An undo has a result type of its own, so its error is moved into an ImportResult to
             // fit the table. An undo that went through becomes an empty plan, which the loop
             // rejects, as it expects an error.
             return std::holds_alternative<ImportError>(undone) ? ImportResult(std::get<ImportError>(undone))
                                                                : ImportResult(ImportPlan{});
         },
         ImportErrorKind::WriteFailed, ImportErrorKind::NotDurable, 3, "could not be made durable"},
        {"a write of the target that fails",
         [&] {
             MemoryFileSystem files = disk.Files();
             // The last write of the clean run fails, so the earlier ones have already been made
             // and the import has something to restore.
             files.FailStep = MemoryFileSystem::Fault{MemoryFileSystem::StepKind::Write,
                                                      counting.StepsOf(MemoryFileSystem::StepKind::Write)};
             ImportResult result = ImportOn(disk, files);
             EXPECT_EQ(files.Get("data/target.bin"), disk.s.Target) << "the target is restored";
             return result;
         },
         ImportErrorKind::WriteFailed, ImportErrorKind::WriteFailed, 3, "was restored as it was"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const ImportResult result = c.run();
        // An assertion rather than an expectation, because std::get below would throw on a plan.
        // It ends the whole test, so the cases after a failing one do not run.
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        const ImportError& error = std::get<ImportError>(result);
        EXPECT_NE(error.Message.find(c.said), std::string::npos) << error.Message;
        EXPECT_EQ(error.Kind, c.kind) << error.Message;
        EXPECT_EQ(error.Cause, c.cause) << error.Message;
        // Ties the error to the table: its kind must be the one its cause was split from, or the
        // cause itself when that is no split kind.
        EXPECT_EQ(RowOf(error.Cause).SplitFrom, error.Kind);
        // Kind and cause must give the same exit status, whichever of the two a caller asks with.
        EXPECT_EQ(cli::ExitStatusFor(error.Kind), c.exitStatus);
        EXPECT_EQ(cli::ExitStatusFor(error.Cause), c.exitStatus);
        const cli::Json json = cli::ErrorJson(error);
        EXPECT_EQ(json["kind"], RowOf(c.kind).Name);
        EXPECT_EQ(json["cause"], RowOf(c.cause).Name);
    }
}

}  // namespace
}  // namespace pellux::test
