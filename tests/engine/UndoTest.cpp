// Taking an import back from its undo record: byte for byte the target as it
// was, only when the target still holds what the import left, and crash-safe
// like the import itself.
#include "engine/files/RealFileSystem.h"
#include "engine/journal/Journal.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"
#include "tests/engine/EarlierJournals.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/EveryCrash.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pellux::test {
namespace {

constexpr std::size_t MibLength = 1 << 20;  // as a file length: products of it stay in size_t

// Imports `fields` keeping an undo record at `record`; the run must succeed.
template <typename Files>
void ImportWithRecord(Files& files, const ImportFields& fields, const std::filesystem::path& record) {
    // Serves both the real and the memory file system. The ASSERT below returns only from this
    // helper, so a caller goes on after a failed import, with the failure recorded.
    RecordingFeedback feedback;
    RunOptions options;
    options.Outputs.UndoRecord = record;
    const ImportResult result = RunImportOn(fields, files, feedback, options);
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(result)) << std::get<ImportError>(result).Message;
}

// Without `target` the undo goes to the file the record was made for; with one, to the file named,
// as --file2 does.
template <typename Files>
std::variant<UndoDone, ImportError> Undo(Files& files, const std::filesystem::path& record,
                                         std::optional<std::filesystem::path> target = std::nullopt) {
    RecordingFeedback feedback;
    UndoOptions options;
    options.Target = std::move(target);
    return RunUndoOn(record, files, feedback, options);
}

// The message is read only if the check fails, when the variant holds the error; on success
// std::get is not reached.
void ExpectUndone(const std::variant<UndoDone, ImportError>& undone) {
    EXPECT_TRUE(std::holds_alternative<UndoDone>(undone)) << std::get<ImportError>(undone).Message;
}

// The message of a refused undo, after checking it is refused as NotUndoable.
std::string Refusal(const std::variant<UndoDone, ImportError>& undone, ImportErrorKind kind) {
    // An undo that went through is reported here and gives an empty string, so a caller's search
    // for its expected words fails as well instead of throwing.
    if (!std::holds_alternative<ImportError>(undone)) {
        ADD_FAILURE() << "the undo was not refused";
        return {};
    }
    const ImportError& error = std::get<ImportError>(undone);
    EXPECT_EQ(error.Kind, kind) << error.Message;
    return error.Message;
}

TEST(Undo, RealFilesComeBackByteForByte) {
    for (const ScenarioShape& shape : WriteLayouts()) {
        SCOPED_TRACE(shape.Name);
        const Scenario s = MakeScenario(shape);
        TempFolder folder;
        const ImportFields fields = WriteFiles(folder, s);
        RealFileSystem files;
        ImportWithRecord(files, fields, folder.Path("import.undo"));
        // Makes sure the import did change the target as planned; otherwise the undo could seem to
        // work with nothing to take back.
        ASSERT_EQ(folder.Read(s.TargetName()), s.Expected);

        const auto undone = Undo(files, folder.Path("import.undo"));
        ExpectUndone(undone);
        EXPECT_EQ(folder.Read(s.TargetName()), s.TargetBefore());
        EXPECT_TRUE(std::filesystem::exists(folder.Path("import.undo"))) << "the record is kept";
        EXPECT_FALSE(std::filesystem::exists(folder.Path(s.TargetName() + std::string(JournalSuffix))));
        // A second undo finds the target as it was, not as imported.
        EXPECT_NE(Refusal(Undo(files, folder.Path("import.undo")), ImportErrorKind::NotUndoable), "");
        // The refused second undo must not write the saved bytes again or cut the file.
        EXPECT_EQ(folder.Read(s.TargetName()), s.TargetBefore());
    }
}

TEST(Undo, ASparseTargetComesBackWithItsHole) {
    Scenario s = MakeScenario(WriteLayout("over existing bytes"));
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    // A hole of 64 MiB past the target's bytes, over which the region lands.
    const std::uintmax_t length = 64 * MibLength;
    std::filesystem::resize_file(folder.Path("target.bin"), length);
    // The added elements are zeros, just as the hole reads, so s.Target stays the exact content to
    // expect after the undo.
    s.Target.resize(length);
    RealFileSystem files;
    ImportWithRecord(files, fields, folder.Path("import.undo"));
    // A record holding the 64 MiB hole as plain zeros could not stay below 2 MiB, so this shows
    // that holes are not saved byte by byte.
    EXPECT_LT(std::filesystem::file_size(folder.Path("import.undo")), 2 * MibLength);

    ExpectUndone(Undo(files, folder.Path("import.undo")));
    EXPECT_EQ(folder.Read("target.bin"), s.Target);
}

// Each record fits just one state of the target: the first the bytes after import one, the second
// those after import two. Undoing the second brings back the state the first one needs.
TEST(Undo, TwoImportsComeBackInReverseOrderOnly) {
    const Scenario s = MakeScenario(WriteLayout("appended"));
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    RealFileSystem files;
    ImportWithRecord(files, fields, folder.Path("first.undo"));
    const Bytes afterFirst = folder.Read("target.bin");
    ImportWithRecord(files, fields, folder.Path("second.undo"));
    const Bytes afterSecond = folder.Read("target.bin");
    // Were both states equal, the first record would fit the target even now, and the refusal
    // below could not be expected.
    ASSERT_NE(afterFirst, afterSecond);

    const std::string refused = Refusal(Undo(files, folder.Path("first.undo")), ImportErrorKind::NotUndoable);
    EXPECT_NE(refused.find("a later import into it must be undone first"), std::string::npos) << refused;
    EXPECT_EQ(folder.Read("target.bin"), afterSecond) << "an undo out of order changed the target";

    // The refusal has spoiled nothing: the same two records, taken in the right order, still lead
    // back to the start.
    ExpectUndone(Undo(files, folder.Path("second.undo")));
    EXPECT_EQ(folder.Read("target.bin"), afterFirst);
    ExpectUndone(Undo(files, folder.Path("first.undo")));
    EXPECT_EQ(folder.Read("target.bin"), s.Target);
}

// Files on a memory disk: the source, the target as imported and its record.
struct ImportedDisk {
    // PutOnMemoryDisk fills the members by position, so their order matters. Record comes last and
    // keeps its default there.
    Scenario s;
    ImportFields Fields;
    MemoryFileSystem Files;
    std::string Target;
    std::string Record = "data/import.undo";

    // The journal lies beside the target under the target's own name plus a suffix, so its path
    // follows from Target alone.
    [[nodiscard]] std::string Journal() const { return Target + std::string(JournalSuffix); }
};

// The files of `shape` on a memory disk, not imported yet.
ImportedDisk PutOnMemoryDisk(const ScenarioShape& shape) {
    const MemoryDisk disk = MemoryDiskOf(shape);
    return {disk.s, disk.Fields, disk.Files(), disk.Target};
}

// Runs the import of `disk` asking for an undo record at `record`.
ImportResult RunWithRecord(ImportedDisk& disk, const std::filesystem::path& record, RunMode mode = RunMode::Write) {
    // Hands the result back unchecked, unlike ImportWithRecord, for the tests that expect the
    // import to be refused or to fail.
    RecordingFeedback feedback;
    RunOptions options;
    options.Mode = mode;
    options.Outputs.UndoRecord = record;
    return RunImportOn(disk.Fields, disk.Files, feedback, options);
}

// The common start of the undo tests: the target holds the imported bytes and the record lies at
// disk.Record. The check is not fatal, so the disk is returned even if the import went wrong.
ImportedDisk ImportOnMemoryDisk(const ScenarioShape& shape) {
    ImportedDisk disk = PutOnMemoryDisk(shape);
    ImportWithRecord(disk.Files, disk.Fields, disk.Record);
    EXPECT_EQ(disk.Files.Get(disk.Target), disk.s.Expected);
    return disk;
}

TEST(Undo, RefusedWithoutAChangeWhenTheTargetOrTheRecordIsNotTheImports) {
    struct Case {
        const char* name;
        std::function<void(ImportedDisk&)> change;
        // Left empty, the undo uses the record's own target.
        std::optional<std::string> target;  // --file2
        const char* said;
    };
    const Case cases[] = {
        {"a byte of the raw region changed since",
         [](ImportedDisk& d) {
             auto bytes = *d.Files.Get(d.Target);
             // The raw region starts at 9001 in this layout, so byte 9006 is its sixth. Flipping
             // all eight bits changes the byte whatever it held.
             bytes[9001 + 5] ^= 0xFF;
             d.Files.Rewrite(d.Target, bytes);
         },
         {},
         "the raw region, positions 9001 to"},
        {"a byte appended since",
         [](ImportedDisk& d) {
             auto bytes = *d.Files.Get(d.Target);
             // The imported bytes are all still there, so only the comparison of lengths can
             // refuse this one.
             bytes.push_back(1);
             d.Files.Rewrite(d.Target, bytes);
         },
         {},
         "bytes long; the import left it"},
        {"the record damaged",
         [](ImportedDisk& d) {
             auto bytes = *d.Files.Get(d.Record);
             // The middle lies in the content, ahead of the 24-byte trailer: in a record of 200
             // bytes, byte 100 changes and the trailer starts at 176. The trailer stays whole, and
             // its checksum is what no longer fits.
             bytes[bytes.size() / 2] ^= 0x01;
             d.Files.Rewrite(d.Record, bytes);
         },
         {},
         "its checksum does not match its content"},
        {"the record cut short",
         [](ImportedDisk& d) {
             auto bytes = *d.Files.Get(d.Record);
             // Takes 10 of the trailer's 24 bytes, so the record no longer ends as a finished one
             // does. That is reported as such, not as a wrong checksum.
             bytes.resize(bytes.size() - 10);
             d.Files.Rewrite(d.Record, bytes);
         },
         {},
         "never finished"},
        {"not a record",
         [](ImportedDisk& d) { d.Files.Rewrite(d.Record, MemoryFileSystem::Bytes(100, 'x')); },
         {},
         "not an undo record of this program"},
        {"a copy put in the target's place",
         [](ImportedDisk& d) {
             const auto bytes = *d.Files.Get(d.Target);
             // Erased and put anew, the file has the same bytes but is another file, whereas
             // Rewrite above keeps it the same one. The content would pass, so the refusal has to
             // come from the file's identity.
             d.Files.Erase(d.Target);
             d.Files.Put(d.Target, bytes);
         },
         {},
         "was made for another file"},
        {"another file named", [](ImportedDisk&) {}, "data/source.bin", "bytes long; the import left it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedDisk disk = ImportOnMemoryDisk(WriteLayout("appended"));
        c.change(disk);
        // Taken after the case's change, so the comparison is with the altered disk and the change
        // itself does not count as a step of the undo.
        const auto target = disk.Files.Get(disk.Target);
        const auto source = disk.Files.Get("data/source.bin");
        const std::size_t steps = disk.Files.Steps();

        const std::string said = Refusal(Undo(disk.Files, disk.Record, c.target), ImportErrorKind::NotUndoable);
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
        // Comparing bytes alone would miss an undo that wrote and then put things back; the step
        // count shows that it never began.
        EXPECT_EQ(disk.Files.Steps(), steps) << "a refused undo changed something";
        EXPECT_EQ(disk.Files.Get(disk.Target), target);
        EXPECT_EQ(disk.Files.Get("data/source.bin"), source);
    }
}

// Naming the file lifts the demand that it be the very file imported into, which refuses such a
// copy in the test above. Its bytes must still be those the import left.
TEST(Undo, ACopyOfTheTargetNamedByHandIsUndone) {
    ImportedDisk disk = ImportOnMemoryDisk(WriteLayout("over existing bytes"));
    disk.Files.Put("elsewhere/copy.bin", *disk.Files.Get(disk.Target));
    ExpectUndone(Undo(disk.Files, disk.Record, "elsewhere/copy.bin"));
    EXPECT_EQ(disk.Files.Get("elsewhere/copy.bin"), disk.s.Target);
    // The file the record was made for is not touched when another one is named.
    EXPECT_EQ(disk.Files.Get(disk.Target), disk.s.Expected);
}

TEST(UndoRecord, ARecordPathThatExistsOrNamesAFileIsRefusedBeforeWriting) {
    const struct {
        const char* name;
        std::string record;
        const char* said;
    } cases[] = {
        {"a file already there", "data/old.undo", "a file is already there, and it is never overwritten"},
        {"the target", "data/target.bin", "names File2"},
        {"the source", "data/source.bin", "names File1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportedDisk disk = PutOnMemoryDisk(WriteLayout("appended"));
        MemoryFileSystem& files = disk.Files;
        // Put in every case, though only one names it. Putting a file by hand does not count as a
        // step, so the zero expected below speaks of the import alone.
        files.Put("data/old.undo", {1, 2, 3});
        const ImportResult result = RunWithRecord(disk, c.record);
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        const std::string& said = std::get<ImportError>(result).Message;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("nothing was written"), std::string::npos) << said;
        EXPECT_EQ(files.Steps(), 0U);
        // The refusal must leave the old file whole, not truncated by an attempt to open it for
        // writing.
        EXPECT_EQ(files.Get("data/old.undo"), (MemoryFileSystem::Bytes{1, 2, 3}));
    }
}

TEST(UndoRecord, ADryRunWritesNone) {
    ImportedDisk disk = PutOnMemoryDisk(WriteLayout("appended"));
    EXPECT_TRUE(std::holds_alternative<ImportPlan>(RunWithRecord(disk, disk.Record, RunMode::DryRun)));
    // No step at all, not even a file created and removed again; the plan is still returned as for
    // a real run.
    EXPECT_EQ(disk.Files.Steps(), 0U);
    EXPECT_FALSE(disk.Files.Get(disk.Record));
}

TEST(UndoRecord, AnImportThatFailsLeavesNoRecord) {
    ImportedDisk disk = PutOnMemoryDisk(WriteLayout("appended"));
    // A trial run on a copy of the disk counts the writes. If it takes 12, the 12th is made to
    // fail on the real disk, by which time the record and most of the target are written.
    MemoryFileSystem counting = disk.Files.AfterKill();
    ImportWithRecord(counting, disk.Fields, disk.Record);
    // The last write of the import: the stored length.
    disk.Files.FailStep = MemoryFileSystem::Fault{MemoryFileSystem::StepKind::Write, counting.Writes()};
    const ImportResult result = RunWithRecord(disk, disk.Record);
    ASSERT_TRUE(std::holds_alternative<ImportError>(result));
    EXPECT_EQ(std::get<ImportError>(result).Kind, ImportErrorKind::WriteFailed);
    // By then the target had been changed, so it must have been rolled back, and the record that
    // described the import must have gone with it.
    EXPECT_EQ(disk.Files.Get(disk.Target), disk.s.Target);
    EXPECT_FALSE(disk.Files.Get(disk.Record));
}

// Whichever step of whichever kind fails, an import that leaves the target as
// it was leaves no record of itself either.
TEST(UndoRecord, AnImportEndedByAFailedStepOfAnyKindLeavesNoRecord) {
    const ImportedDisk disk = PutOnMemoryDisk(WriteLayout("appended"));
    // Counts the faults that left the target as it was. Without it the test would pass even if the
    // condition below were never met.
    std::size_t restored = 0;
    ForEveryFault(
        disk.Files,
        [&](MemoryFileSystem& files) {
            // RunWithRecord would work on the disk's own files; each fault needs the import to run
            // on the file system handed in here.
            RecordingFeedback feedback;
            RunOptions options;
            options.Outputs.UndoRecord = disk.Record;
            return RunImportOn(disk.Fields, files, feedback, options);
        },
        [&](MemoryFileSystem& files, const ImportResult&) {
            // A fault may also come so late that the import stands. Such runs are passed over,
            // since the rule is about imports that left no trace in the target.
            if (files.Get(disk.Target) == disk.s.Target) {
                EXPECT_FALSE(files.Get(disk.Record));
                ++restored;
            }
        });
    EXPECT_GT(restored, 0U);
}

// Every step of every kind of an undo failing in turn: the target goes back to
// the import it held (unless only making the undone target durable failed),
// no journal stays, and the next undo succeeds.
TEST(Undo, AFailedStepOfAnyKindLeavesTheTargetAsImported) {
    for (const ScenarioShape& shape : WriteLayouts()) {
        SCOPED_TRACE(shape.Name);
        const ImportedDisk disk = ImportOnMemoryDisk(shape);
        const Contents imported = ContentsOf(disk.Files);
        // The two end states allowed differ in the target alone: the record stays in both, and
        // neither has a journal.
        Contents undone = imported;
        undone[disk.Target] = disk.s.TargetBefore();
        ForEveryFault(
            disk.Files, [&](MemoryFileSystem& files) { return Undo(files, disk.Record); },
            [&](MemoryFileSystem& files, const std::variant<UndoDone, ImportError>& result) {
                ASSERT_TRUE(std::holds_alternative<ImportError>(result));
                const ImportError& error = std::get<ImportError>(result);
                // Gets both allowed states and a way to run recovery, for the case where the undo
                // stands but is not yet durable. What recovery returns is dropped here, since the
                // files tell the outcome.
                ExpectFailedRun(error, files, imported, undone, [&](MemoryFileSystem& f) {
                    RecordingFeedback feedback;
                    static_cast<void>(RunRecoveryOn(disk.Target, f, feedback));
                });
                // Compares every file, not just the target, so a journal or other leftover also
                // counts as a difference.
                if (ContentsOf(files) != imported) {
                    return;  // the undo stands, its journal kept until it is durable
                }
                EXPECT_EQ(files.Get(disk.Target), disk.s.Expected) << error.Message;
                EXPECT_FALSE(files.Get(disk.Journal()));
                // The fault is still set on this disk, so it is cleared first; otherwise the retry
                // could run into it and fail as well.
                files.FailStep.reset();
                ExpectUndone(Undo(files, disk.Record));
                EXPECT_EQ(files.Get(disk.Target), disk.s.TargetBefore());
            });
    }
}

// A kill or a power cut at every step of an undo, then recovery: the target
// is as imported or as before the import, nothing else, and no journal stays.
TEST(Undo, ACrashAtEveryStepRecoversToImportedOrOriginal) {
    for (const ScenarioShape& shape : WriteLayouts()) {
        SCOPED_TRACE(shape.Name);
        const ImportedDisk disk = ImportOnMemoryDisk(shape);
        // An undo without a cut, on a copy, shows that the starting disk can be undone at all. If
        // not, the crashes below would prove nothing.
        MemoryFileSystem counting = disk.Files.AfterKill();
        ExpectUndone(Undo(counting, disk.Record));
        std::size_t imported = 0;
        std::size_t original = 0;
        std::size_t finishedByRecovery = 0;  // found as the undo leaves it: nothing to roll back
        ForEveryCrash(
            disk.Files, [&](MemoryFileSystem& files) { return Undo(files, disk.Record); },
            [&](const MemoryFileSystem& files, Cut cut) {
                // The callback gets the disk as the run left it; After turns that into what is
                // found once the kill or power cut has happened. Recovery works on this copy, so
                // the next cut starts clean.
                MemoryFileSystem after = After(files, cut);
                RecordingFeedback feedback;
                const auto recovered = RunRecoveryOn(disk.Target, after, feedback);
                ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
                // Counts the cuts after which recovery found the undo complete and had nothing to
                // roll back.
                finishedByRecovery += std::get<Recovery>(recovered).Outcome == RecoveryOutcome::UndoFinished ? 1U : 0U;
                EXPECT_FALSE(after.Get(disk.Journal()));
                const auto target = after.Get(disk.Target);
                // Must come before the comparisons, which read through the optional: a target
                // missing after recovery ends this check instead.
                ASSERT_TRUE(target);
                if (*target == disk.s.Expected) {
                    ++imported;
                    // Still undoable from the same record.
                    ExpectUndone(Undo(after, disk.Record));
                    // Rolling back is complete only if the record fits the target again, so the
                    // undo is run once more to its end.
                    EXPECT_EQ(after.Get(disk.Target), disk.s.TargetBefore());
                } else {
                    EXPECT_EQ(*target, disk.s.TargetBefore()) << "neither as imported nor as before";
                    ++original;
                }
            });
        // All three counters must have moved. Cuts early in the undo should lead back to the
        // import, late ones on to the original, and some should need no more than finishing. A
        // zero would mean that one of these paths was never tried.
        EXPECT_GT(imported, 0U);
        EXPECT_GT(original, 0U);
        EXPECT_GT(finishedByRecovery, 0U);
    }
}

// A failure of any step of any kind of an undo (a create, write, resize,
// allocate, sync, removal or folder sync), then a crash at any step after it
// or none: recovery leaves the target as imported or as before the import.
TEST(Undo, AFaultOfAnyKindAtAnyStepThenACrashRecoversToImportedOrOriginal) {
    for (const ScenarioShape& shape : WriteLayouts()) {
        SCOPED_TRACE(shape.Name);
        const ImportedDisk disk = ImportOnMemoryDisk(shape);
        MemoryFileSystem counting = disk.Files.AfterKill();
        ExpectUndone(Undo(counting, disk.Record));
        // The result of the failed undo itself is ignored, as
        // AFailedStepOfAnyKindLeavesTheTargetAsImported covers it. Here the last callback matters,
        // which sees the disk after the fault and a cut.
        ForEveryFault(
            disk.Files, [&](MemoryFileSystem& files) { return Undo(files, disk.Record); },
            [](MemoryFileSystem&, const std::variant<UndoDone, ImportError>&) {},
            [&](const MemoryFileSystem& files, Cut cut) {
                MemoryFileSystem after = After(files, cut);
                RecordingFeedback feedback;
                const auto recovered = RunRecoveryOn(disk.Target, after, feedback);
                // Recovery must report success even when it finds what a failed undo and its own
                // interrupted clean-up left behind.
                ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
                EXPECT_FALSE(after.Get(disk.Journal()));
                const auto target = after.Get(disk.Target);
                ASSERT_TRUE(target);
                // Either state will do, as which one is reached depends on where the fault and the
                // cut fell. A mixture of the two is what must not occur.
                EXPECT_TRUE(*target == disk.s.Expected || *target == disk.s.TargetBefore())
                    << "neither as imported nor as before";
            });
    }
}

// An undo's journal as earlier builds wrote it (version 6, and 3 without the
// birth) is recovered as one of version 8 is, whatever step the undo was
// killed at.
TEST(Undo, JournalsOfEarlierBuildsAreRecoveredAsThoseWrittenNow) {
    for (const ScenarioShape& shape : WriteLayouts()) {
        SCOPED_TRACE(shape.Name);
        const ImportedDisk disk = ImportOnMemoryDisk(shape);
        // Counts comparisons made, two for each cut that leaves a complete journal. Many cuts
        // leave none, so the test has to show that some did.
        std::size_t compared = 0;
        ForEveryCrash(
            disk.Files, [&](MemoryFileSystem& files) { return Undo(files, disk.Record); },
            [&](const MemoryFileSystem& files, Cut) {
                const auto written = files.AfterKill().Get(disk.Journal());
                // The cut came before the journal was created or after it was removed, so there is
                // nothing to rewrite.
                if (!written) {
                    return;
                }
                std::vector<std::uint8_t> buffer(1 << 16);
                // A journal cut off while being written is left out: only one that reads as
                // complete is turned into the earlier forms.
                if (ReadJournal(*files.AfterKill().OpenRead(disk.Journal()), buffer).State != JournalState::Complete) {
                    return;
                }
                // Recovery changes the target and removes the journal, so this run and each
                // version below start from a fresh copy of the same cut.
                MemoryFileSystem now = files.AfterKill();
                // Version 8 has no post-image to tell a finished undo apart, as
                // none of the earlier ones has: they are recovered as it is.
                now.Rewrite(disk.Journal(), AsEarlierJournal(*written, 8));
                RecordingFeedback feedback;
                const auto recovered = RunRecoveryOn(disk.Target, now, feedback);
                ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
                for (const std::uint32_t version : {6U, 3U}) {
                    SCOPED_TRACE(testing::Message() << "version " << version);
                    MemoryFileSystem earlier = files.AfterKill();
                    earlier.Rewrite(disk.Journal(), AsEarlierJournal(*written, version));
                    const auto again = RunRecoveryOn(disk.Target, earlier, feedback);
                    ASSERT_TRUE(std::holds_alternative<Recovery>(again)) << std::get<ImportError>(again).Message;
                    // The same outcome is asked for besides the same bytes, so an earlier journal
                    // may not reach the right target by another route, such as rolling back where
                    // version 8 finds nothing to do.
                    EXPECT_EQ(std::get<Recovery>(again).Outcome, std::get<Recovery>(recovered).Outcome);
                    EXPECT_EQ(earlier.Get(disk.Target), now.Get(disk.Target));
                    EXPECT_FALSE(earlier.Get(disk.Journal()));
                    ++compared;
                }
            },
            {Cut::Kill});
        EXPECT_GT(compared, 0U);
    }
}

}  // namespace
}  // namespace pellux::test
