// Crash safety of the write step, on a file system that stops dead at any
// step (as a killed process does) or also loses everything not yet made
// durable (as a power cut does): whatever the step, recovery then leaves the
// target byte for byte as it was or as imported, never anything else, and a
// second crash during recovery changes nothing of that.
#include "engine/journal/Journal.h"
#include "engine/plan/PlanImport.h"
#include "engine/run/ImportRun.h"
#include "tests/engine/EarlierJournals.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/EveryCrash.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/PlanAndApply.h"

#include "engine/LittleEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pellux::test {
namespace {

ImportResult Import(MemoryFileSystem& files, const MemoryDisk& disk) {
    RecordingFeedback feedback;
    return RunImportOn(disk.Fields, files, feedback);
}

void Recover(MemoryFileSystem& files, const MemoryDisk& disk) {
    RecordingFeedback feedback;
    const auto recovered = RunRecoveryOn(disk.Target, files, feedback);
    ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
}

// The step at which the import of `disk` removes its journal, the target
// fully written: a crash there leaves a complete journal beside it.
[[nodiscard]] std::size_t JournalRemoval(const MemoryDisk& disk) {
    const std::vector<std::size_t> removals = StepsWhere(
        disk.Files(), [&](MemoryFileSystem& f) { return Import(f, disk); },
        [&](const MemoryFileSystem::Step& step) {
            return step.Kind == MemoryFileSystem::StepKind::Remove && step.Path == disk.Journal();
        });
    EXPECT_EQ(removals.size(), 1U);
    return removals.empty() ? 0 : removals.back();
}

// Recovers what a crash left and checks the target is as it was or as
// imported, with no journal left; returns it.
[[nodiscard]] MemoryFileSystem::Bytes RecoveredTarget(MemoryFileSystem& files, const MemoryDisk& disk) {
    Recover(files, disk);
    const auto target = files.Get(disk.Target);
    EXPECT_TRUE(target.has_value());
    EXPECT_FALSE(files.Get(disk.Journal()).has_value()) << "a journal left after recovery";
    if (!target) {
        return {};
    }
    const bool asItWas = *target == disk.s.TargetBefore();
    const bool imported = *target == disk.s.Expected;
    EXPECT_TRUE(asItWas || imported) << "the target is neither as it was nor as imported";
    return *target;
}

TEST(CrashAtEveryStep, RecoveryLeavesTheTargetAsItWasOrAsImported) {
    for (const ScenarioShape& shape : WriteLayouts()) {
        // Its writes differ from those of "several chunks over existing
        // bytes" only in how far the file grows: a crash at each step of it
        // and of each recovery would take seconds and try nothing new.
        if (shape.Name == "several chunks past the end") {
            continue;
        }
        SCOPED_TRACE(shape.Name);
        const MemoryDisk disk = MemoryDiskOf(shape);
        const auto import = [&](MemoryFileSystem& files) {
            Import(files, disk);
        };
        const MemoryFileSystem counting = CountingRun(disk.Files(), import);
        ASSERT_EQ(counting.Get(disk.Target), disk.s.Expected);
        ASSERT_FALSE(counting.Get(disk.Journal()));
        ASSERT_GE(counting.Steps(), 10U);

        std::size_t asItWas = 0;
        std::size_t imported = 0;
        ForEveryCrash(disk.Files(), import, [&](const MemoryFileSystem& files, Cut cut) {
            const MemoryFileSystem crashed = After(files, cut);
            // A journal on disk over a target the import had not finished
            // writing is rolled back; over a finished one it is removed.
            const bool journalLeft =
                crashed.Get(disk.Journal()).has_value() && crashed.Get(disk.Target) != disk.s.Expected;

            MemoryFileSystem recovering = crashed.AfterKill();
            const auto outcome = RecoveredTarget(recovering, disk);
            if (journalLeft) {
                EXPECT_EQ(outcome, disk.s.TargetBefore());
            }
            (outcome == disk.s.Expected ? imported : asItWas) += 1;

            // A second crash, at any step of the recovery, then recovery again.
            SCOPED_TRACE("then a crash in the recovery");
            CrashAtSteps(
                crashed, [&](MemoryFileSystem& f) { Recover(f, disk); },
                [&](const MemoryFileSystem& again, Cut second) {
                    MemoryFileSystem last = After(again, second);
                    EXPECT_EQ(RecoveredTarget(last, disk), outcome);
                },
                1, recovering.Steps());
        });
        // Crashes before the journal's removal is durable leave the target
        // as it was; only the last steps leave it imported.
        EXPECT_GT(asItWas, 0U);
        EXPECT_GT(imported, 0U);
    }
}

// A failure of any step of any kind (a create, write, resize, allocate,
// sync, removal or folder sync), then a crash at any step after it or none:
// recovery leaves the target as it was or as imported.
TEST(FaultAtEveryStep, ThenACrashRecoveryLeavesTheTargetAsItWasOrAsImported) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    ForEveryFault(
        disk.Files(), [&](MemoryFileSystem& files) { return Import(files, disk); },
        [](MemoryFileSystem&, const ImportResult&) {},
        [&](const MemoryFileSystem& files, Cut cut) {
            MemoryFileSystem recovering = After(files, cut);
            static_cast<void>(RecoveredTarget(recovering, disk));
        });
}

// What the next import does with each kind of journal it finds.
TEST(CrashAtEveryStep, TheNextImportUndoesAnInterruptedOneThenImportsAndSaysSo) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    // Stop right before the journal's removal: the target is fully written.
    MemoryFileSystem files = disk.Files();
    CrashAtStep(files, JournalRemoval(disk), [&](MemoryFileSystem& f) { Import(f, disk); });
    MemoryFileSystem crashed = files.AfterKill();
    ASSERT_EQ(crashed.Get(disk.Target), disk.s.Expected);
    ASSERT_TRUE(crashed.Get(disk.Journal()));
    // As an earlier build wrote it: without a post-image to tell a finished
    // import apart, a complete journal is rolled back.
    crashed.Rewrite(disk.Journal(), AsEarlierJournal(*crashed.Get(disk.Journal()), 8));

    RecordingFeedback feedback;
    const ImportResult result = RunImportOn(disk.Fields, crashed, feedback);
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(result)) << std::get<ImportError>(result).Message;
    EXPECT_EQ(crashed.Get(disk.Target), disk.s.Expected);
    EXPECT_FALSE(crashed.Get(disk.Journal()));
    ASSERT_EQ(feedback.Calls.size(), 4U);
    EXPECT_TRUE(feedback.Calls[2].starts_with("message:File2 \"" + disk.Target +
                                              "\": an interrupted import was undone; its journal wrote back the "))
        << feedback.Calls[2];
    EXPECT_TRUE(feedback.Calls[2].ends_with(" bytes it saved and the file's old length of " +
                                            std::to_string(disk.s.TargetBefore().size()) + " bytes"))
        << feedback.Calls[2];
}

TEST(CrashAtEveryStep, ADryRunWithAJournalThereChangesNothingAndNamesRecover) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    MemoryFileSystem files = disk.Files();
    CrashAtStep(files, JournalRemoval(disk), [&](MemoryFileSystem& f) { Import(f, disk); });
    MemoryFileSystem crashed = files.AfterKill();

    RecordingFeedback feedback;
    RunOptions dry;
    dry.Mode = RunMode::DryRun;
    const ImportResult result = RunImportOn(disk.Fields, crashed, feedback, dry);
    ASSERT_TRUE(std::holds_alternative<ImportError>(result));
    const std::string& message = std::get<ImportError>(result).Message;
    EXPECT_NE(message.find("pellux-import --recover --file2 \"" + disk.Target + "\""), std::string::npos) << message;
    EXPECT_EQ(crashed.Steps(), 0U);
    EXPECT_TRUE(crashed.Get(disk.Journal()));
}

// Journals are written with the version of their layout and their kind as a
// field; those that earlier builds wrote, whose version said their kind, are
// still rolled back. One written now, with its post-image, tells that the
// import had finished: it is only removed.
TEST(Journal, AJournalOfEveryVersionAnImportWritesIsRolledBack) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    MemoryFileSystem files = disk.Files();
    CrashAtStep(files, JournalRemoval(disk), [&](MemoryFileSystem& f) { Import(f, disk); });
    const MemoryFileSystem crashed = files.AfterKill();
    const auto written = crashed.Get(disk.Journal());
    ASSERT_TRUE(written);
    ASSERT_GE(written->size(), 16U);
    EXPECT_EQ(ReadUnsignedLE(std::span(*written).subspan(8, 4)), 9U);
    EXPECT_EQ(ReadUnsignedLE(std::span(*written).subspan(12, 4)), 1U);  // an import's
    {
        MemoryFileSystem left = crashed.AfterKill();
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, left, feedback);
        ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
        EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::ImportFinished);
        EXPECT_EQ(left.Get(disk.Target), disk.s.Expected);
        EXPECT_FALSE(left.Get(disk.Journal()));
    }

    struct Case {
        const char* Name;
        std::function<MemoryFileSystem::Bytes()> Journal;
    };
    const Case cases[] = {
        {"version 8, with the kind as a field",
         [&] {
             return AsEarlierJournal(*written, 8);
         }},
        {"version 4, of earlier builds",
         [&] {
             return AsEarlierJournal(*written, 4);
         }},
        {"version 1, of the first builds",
         [&] {
             return AsEarlierJournal(*written, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemoryFileSystem left = crashed.AfterKill();
        left.Rewrite(disk.Journal(), c.Journal());
        ASSERT_EQ(left.Get(disk.Target), disk.s.Expected);
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, left, feedback);
        ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
        EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::RolledBack);
        EXPECT_EQ(left.Get(disk.Target), disk.s.TargetBefore());
        EXPECT_FALSE(left.Get(disk.Journal()));
    }

    // A kind this program does not know is never acted on.
    MemoryFileSystem::Bytes unknown = *written;
    unknown[12] = 9;
    MemoryFileSystem left = crashed.AfterKill();
    left.Rewrite(disk.Journal(), WithTrailer(unknown));
    RecordingFeedback feedback;
    const auto recovered = RunRecoveryOn(disk.Target, left, feedback);
    ASSERT_TRUE(std::holds_alternative<ImportError>(recovered));
    EXPECT_EQ(left.Get(disk.Target), disk.s.Expected);
    EXPECT_TRUE(left.Get(disk.Journal()));
}

// A journal is applied only when it is complete, undamaged and made for
// this very file; otherwise nothing changes and the user is told why.
TEST(Journal, OnlyACompleteJournalOfThisFileIsEverApplied) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    MemoryFileSystem files = disk.Files();
    CrashAtStep(files, JournalRemoval(disk), [&](MemoryFileSystem& f) { Import(f, disk); });
    MemoryFileSystem crashed = files.AfterKill();
    // As an earlier build wrote it, without the post-image that tells the
    // finished import apart: a complete one is applied.
    crashed.Rewrite(disk.Journal(), AsEarlierJournal(*crashed.Get(disk.Journal()), 8));
    const MemoryFileSystem::Bytes journal = *crashed.Get(disk.Journal());

    struct Case {
        const char* name;
        std::function<void(MemoryFileSystem&)> change;
        std::vector<std::string> said;  // empty: the journal is applied
    };
    const Case cases[] = {
        {"complete", [](MemoryFileSystem&) {}, {}},
        {"the target replaced by a copy",
         [&](MemoryFileSystem& f) {
             const auto content = *f.Get(disk.Target);
             f.Erase(disk.Target);
             f.Put(disk.Target, content);
         },
         {"was made for another file", "was not applied", "deleting it by hand"}},
        // rm t.bin; cp other.bin t.bin: the new file may get the old one's
        // inode number, and only its bytes tell them apart here.
        {"another file put in its place under the same identity",
         [&](MemoryFileSystem& f) {
             auto content = *f.Get(disk.Target);
             content[20] ^= 0x5A;
             f.PutReusingIdentity(disk.Target, content);
         },
         {"was made for another file", "the file's bytes that the import left alone are not the journal's file's",
          "was not applied", "deleting it by hand"}},
        {"the target cut shorter than it was",
         [&](MemoryFileSystem& f) {
             auto content = *f.Get(disk.Target);
             content.resize(content.size() / 2);
             f.PutReusingIdentity(disk.Target, content);
         },
         {"was made for another file", "the file is shorter than"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk2 = crashed.AfterKill();
        c.change(disk2);
        const auto before = disk2.Get(disk.Target);
        const auto journalBefore = disk2.Get(disk.Journal());
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, disk2, feedback);
        if (c.said.empty()) {
            ASSERT_TRUE(std::holds_alternative<Recovery>(recovered));
            EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::RolledBack);
            EXPECT_EQ(disk2.Get(disk.Target), disk.s.TargetBefore());
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ImportError>(recovered));
        EXPECT_EQ(std::get<ImportError>(recovered).Kind, ImportErrorKind::UntrustedJournal);
        const std::string& message = std::get<ImportError>(recovered).Message;
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            at = message.find(part, at);
            ASSERT_NE(at, std::string::npos) << "missing \"" << part << "\" in: " << message;
        }
        EXPECT_EQ(disk2.Get(disk.Target), before);
        EXPECT_EQ(disk2.Get(disk.Journal()), journalBefore);

        // An import refuses the same way, changing nothing either.
        RecordingFeedback importFeedback;
        const ImportResult result = RunImportOn(disk.Fields, disk2, importFeedback);
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        EXPECT_EQ(std::get<ImportError>(result).Message, message);
        EXPECT_EQ(disk2.Get(disk.Target), before);
    }
}

// A journal without its trailer never became complete, so the target was
// never touched: whichever of its bytes a power cut kept (its header lost
// while later writes reached the disk, say), it is removed and the file left
// as it was; an import then goes ahead.
TEST(Journal, OneThatNeverBecameCompleteIsRemovedWhateverOfItSurvived) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    MemoryFileSystem files = disk.Files();
    CrashAtStep(files, JournalRemoval(disk), [&](MemoryFileSystem& f) { Import(f, disk); });
    MemoryFileSystem::Bytes unfinished = *files.AfterKill().Get(disk.Journal());
    unfinished.resize(unfinished.size() - 24);  // its trailer

    struct Case {
        const char* name;
        MemoryFileSystem::Bytes journal;
    };
    MemoryFileSystem::Bytes headerLost = unfinished;
    std::fill_n(headerLost.begin(), 4096, std::uint8_t{0});
    MemoryFileSystem::Bytes laterWriteOnly(unfinished.size(), 0);
    std::copy(unfinished.end() - 1000, unfinished.end(), laterWriteOnly.end() - 1000);
    const Case cases[] = {
        {"cut short", MemoryFileSystem::Bytes(unfinished.begin(), unfinished.begin() + 100)},
        {"every byte but the trailer", unfinished},
        {"its header lost, the saved bytes kept", headerLost},
        {"only a later write kept, zeros before it", laterWriteOnly},
        {"bytes that never were a journal's", MemoryFileSystem::Bytes(100, 'x')},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem disk2 = disk.Files();
        disk2.Put(disk.Journal(), c.journal);
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, disk2, feedback);
        ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
        EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::PartialRemoved);
        EXPECT_EQ(disk2.Get(disk.Target), disk.s.TargetBefore());
        EXPECT_FALSE(disk2.Get(disk.Journal()));

        disk2.Put(disk.Journal(), c.journal);
        RecordingFeedback importFeedback;
        const ImportResult result = RunImportOn(disk.Fields, disk2, importFeedback);
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(result)) << std::get<ImportError>(result).Message;
        EXPECT_EQ(disk2.Get(disk.Target), disk.s.Expected);
        EXPECT_FALSE(disk2.Get(disk.Journal()));
    }
}

TEST(Journal, APartialJournalIsRemovedAndTheTargetLeftAlone) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    MemoryFileSystem files = disk.Files();
    // Stops within the journal's last write: created, its trailer never whole.
    const std::vector<std::size_t> journalWrites = StepsWhere(
        disk.Files(), [&](MemoryFileSystem& f) { return Import(f, disk); },
        [&](const MemoryFileSystem::Step& step) {
            return step.Kind == MemoryFileSystem::StepKind::Write && step.Path == disk.Journal();
        });
    ASSERT_FALSE(journalWrites.empty());
    CrashAtStep(files, journalWrites.back(), [&](MemoryFileSystem& f) { Import(f, disk); });
    MemoryFileSystem crashed = files.AfterKill();
    ASSERT_TRUE(crashed.Get(disk.Journal()));
    RecordingFeedback feedback;
    const auto recovered = RunRecoveryOn(disk.Target, crashed, feedback);
    ASSERT_TRUE(std::holds_alternative<Recovery>(recovered));
    EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::PartialRemoved);
    EXPECT_NE(std::get<Recovery>(recovered).Notice.find("before it changed the file"), std::string::npos);
    EXPECT_EQ(crashed.Get(disk.Target), disk.s.TargetBefore());
    EXPECT_FALSE(crashed.Get(disk.Journal()));
}

// A stop asked for at any point before the last target write ends the run
// with the target as it was and no journal; after it, the run finishes.
TEST(Stop, AtEveryStepBeforeTheLastWriteTheTargetIsRestored) {
    for (const ScenarioShape& shape : {WriteLayout("over existing bytes"),
                                       WriteLayout("several chunks over existing bytes"), WriteLayout("one file")}) {
        SCOPED_TRACE(shape.Name);
        const MemoryDisk disk = MemoryDiskOf(shape);
        const std::size_t steps =
            CountingRun(disk.Files(), [&](MemoryFileSystem& f) { return Import(f, disk); }).Steps();
        std::size_t stopped = 0;
        for (std::size_t k = 0; k <= steps; ++k) {
            SCOPED_TRACE(testing::Message() << "stop asked at step " << k);
            MemoryFileSystem files = disk.Files();
            StopRequest stop;
            if (k == 0) {
                stop.Request(15);
            }
            std::size_t seen = 0;
            files.Watch = [&](const MemoryFileSystem::Step&) {
                if (++seen == k) {
                    stop.Request(15);
                }
            };
            RecordingFeedback feedback;
            RunOptions options;
            options.Stop = &stop;
            const ImportResult result = RunImportOn(disk.Fields, files, feedback, options);
            EXPECT_FALSE(files.Get(disk.Journal()));
            if (const auto* error = std::get_if<ImportError>(&result)) {
                EXPECT_EQ(error->Kind, ImportErrorKind::Stopped) << error->Message;
                EXPECT_TRUE(error->Message.starts_with("Stopped by signal 15 (SIGTERM); ")) << error->Message;
                EXPECT_EQ(files.Get(disk.Target), disk.s.TargetBefore());
                ++stopped;
            } else {
                EXPECT_EQ(files.Get(disk.Target), disk.s.Expected);
            }
        }
        EXPECT_GT(stopped, 5U);
    }
}

TEST(Locks, AnImportIntoATargetAnotherHoldsWaitsThenIsRefused) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    MemoryFileSystem files = disk.Files();
    const auto holder = files.OpenUpdate(disk.Target);
    ASSERT_TRUE(holder->TryLock(FileLock::Exclusive));

    RunOptions options;
    options.LockWait = std::chrono::milliseconds(50);
    for (const RunMode mode : {RunMode::Write, RunMode::DryRun}) {
        RecordingFeedback feedback;
        options.Mode = mode;
        const ImportResult result = RunImportOn(disk.Fields, files, feedback, options);
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        EXPECT_EQ(std::get<ImportError>(result).Message,
                  "File2 \"" + disk.Target + "\" is being written by another import; nothing was written");
        EXPECT_EQ(files.Steps(), 0U);
    }
}

// The write step writes the very file the plan read: one put in its place,
// or one that grew or shrank since, is refused with nothing written.
TEST(OneFileFromPlanToWrite, AFileReplacedOrResizedSinceThePlanIsRefused) {
    const MemoryDisk disk = MemoryDiskOf(WriteLayout("over existing bytes"));
    struct Case {
        const char* name;
        std::function<void(MemoryFileSystem&)> change;
        const char* said;
    };
    const Case cases[] = {
        {"target replaced",
         [&](MemoryFileSystem& f) {
             f.Erase(disk.Target);
             f.Put(disk.Target, disk.s.Target);
         },
         "File2 \"data/target.bin\" changed since it was read; nothing was written"},
        {"target grown",
         [&](MemoryFileSystem& f) {
             auto bytes = *f.Get(disk.Target);
             bytes.push_back(1);
             f.Rewrite(disk.Target, bytes);
         },
         "File2 \"data/target.bin\" changed since it was read; nothing was written"},
        {"source replaced",
         [&](MemoryFileSystem& f) {
             f.Erase("data/source.bin");
             f.Put("data/source.bin", disk.s.Source);
         },
         "File1 \"data/source.bin\" changed since it was read; nothing was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files = disk.Files();
        auto planned = PlanFromFields(disk.Fields, files);
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(planned));
        c.change(files);
        const auto before = files.Get(disk.Target);
        const auto error = ApplyPlan(std::get<ImportPlan>(planned), files);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message, c.said);
        EXPECT_EQ(files.Get(disk.Target), before);
        EXPECT_EQ(files.Steps(), 0U);
    }
}

}  // namespace
}  // namespace pellux::test
