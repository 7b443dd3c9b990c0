// Batches of imports as one transaction, on files in memory: the batch does
// what its imports do one by one; a refusal, a failed write, a stop or a
// crash at any step leaves every target as it was (or, once the batch is
// complete, every target imported); a dry run writes nothing.
#include "engine/batch/BatchRun.h"
#include "engine/journal/Journal.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"
#include "engine/undo/ReadUndoRecord.h"
#include "tests/engine/BatchScenario.h"
#include "tests/engine/EarlierJournals.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/EveryCrash.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pellux::test {
namespace {

[[nodiscard]] MemoryFileSystem DiskOf(const BatchWorld& world) {
    MemoryFileSystem files;
    for (const auto& [name, bytes] : world.Files) {
        files.Put("data/" + name, bytes);
    }
    return files;
}

[[nodiscard]] Contents Prefixed(const std::map<std::string, Bytes>& files) {
    Contents contents;
    for (const auto& [name, bytes] : files) {
        contents["data/" + name] = bytes;
    }
    return contents;
}

[[nodiscard]] std::vector<BatchEntry> EntriesOf(const std::vector<ImportFields>& imports) {
    std::vector<BatchEntry> entries;
    std::size_t line = 1;
    for (const ImportFields& fields : imports) {
        entries.push_back({fields, line});
        line += 10;
    }
    return entries;
}

[[nodiscard]] BatchResult RunBatch(const BatchWorld& world, FileSystem& files, RunMode mode = RunMode::Write,
                                   const StopRequest* stop = nullptr, const RunOutputs& outputs = {}) {
    RecordingFeedback feedback;
    RunOptions options;
    options.Mode = mode;
    options.Stop = stop;
    options.Outputs = outputs;
    return RunBatchOn(EntriesOf(ImportsIn(world, "data")), files, feedback, options);
}

// The files as the imports leave them run one by one, and their plans.
struct OneByOne {
    Contents Files;
    std::vector<ImportPlan> Plans;
};

[[nodiscard]] OneByOne RunOneByOne(const BatchWorld& world) {
    MemoryFileSystem files = DiskOf(world);
    OneByOne result;
    for (const ImportFields& fields : ImportsIn(world, "data")) {
        RecordingFeedback feedback;
        ImportResult run = RunImportOn(fields, files, feedback);
        if (const auto* error = std::get_if<ImportError>(&run)) {
            ADD_FAILURE() << error->Message;
            return result;
        }
        result.Plans.push_back(std::get<ImportPlan>(std::move(run)));
    }
    result.Files = ContentsOf(files);
    return result;
}

[[nodiscard]] const std::vector<ImportPlan>& PlansOf(const BatchResult& result) {
    static const std::vector<ImportPlan> none;
    if (const auto* error = std::get_if<ImportError>(&result)) {
        ADD_FAILURE() << error->Message;
        return none;
    }
    return std::get<BatchDone>(result).Plans;
}

void ExpectSameFigures(const std::vector<ImportPlan>& batch, const std::vector<ImportPlan>& single) {
    ASSERT_EQ(batch.size(), single.size());
    for (std::size_t k = 0; k < batch.size(); ++k) {
        EXPECT_EQ(Figures(batch[k]), Figures(single[k])) << "import " << k + 1;
        EXPECT_EQ(batch[k].Block, single[k].Block) << "import " << k + 1;
    }
}

// Runs the recovery of every target of `world`, as the next runs would.
void RecoverEveryTarget(MemoryFileSystem& files, const BatchWorld& world) {
    for (const std::string& target : world.Targets) {
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn("data/" + target, files, feedback);
        ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
    }
}

class Batch : public testing::Test {
protected:
    BatchWorld world_ = MakeBatchWorld();
    OneByOne single_ = RunOneByOne(world_);
};

TEST_F(Batch, EqualsItsImportsRunOneByOne) {
    // The world is one whose imports change what later ones read.
    ASSERT_NE(single_.Files, Prefixed(world_.Files));
    MemoryFileSystem files = DiskOf(world_);
    const BatchResult result = RunBatch(world_, files);
    ExpectSameFigures(PlansOf(result), single_.Plans);
    EXPECT_EQ(ContentsOf(files), single_.Files) << "no journal nor marker may be left either";
}

TEST_F(Batch, DryRunPlansTheSameAndChangesNothing) {
    MemoryFileSystem files = DiskOf(world_);
    const BatchResult result = RunBatch(world_, files, RunMode::DryRun);
    ExpectSameFigures(PlansOf(result), single_.Plans);
    EXPECT_EQ(files.Steps(), 0U);
    EXPECT_EQ(ContentsOf(files), Prefixed(world_.Files));
}

TEST_F(Batch, ARefusalOfTheThirdImportWritesNothingAndNamesIt) {
    for (const RunMode mode : {RunMode::Write, RunMode::DryRun}) {
        BatchWorld refused = world_;
        refused.Imports[2].ident1 = "11223344";  // no identifier, so no pointer pair in that block
        MemoryFileSystem files = DiskOf(refused);
        const BatchResult result = RunBatch(refused, files, mode);
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        const ImportError& error = std::get<ImportError>(result);
        EXPECT_EQ(error.Kind, ImportErrorKind::OutOfRange);
        EXPECT_TRUE(error.Message.starts_with("import 3 (line 21): ")) << error.Message;
        EXPECT_EQ(files.Steps(), 0U);
        EXPECT_EQ(ContentsOf(files), Prefixed(world_.Files));
    }
}

TEST_F(Batch, AnUnreadableFieldOrMissingFileIsNamedWithItsImport) {
    struct Case {
        const char* name;
        std::function<void(ImportFields&)> change;
        const char* said;
    };
    const Case cases[] = {
        {"field", [](ImportFields& f) { f.Offset2 = "123456789"; }, "import 4 (line 31): Offset2: \"123456789\""},
        {"source", [](ImportFields& f) { f.File1 = "data/none.bin"; }, "import 4 (line 31): File1 \"data/none.bin\""},
        {"target", [](ImportFields& f) { f.File2 = "data/none.bin"; }, "import 4 (line 31): File2 \"data/none.bin\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ImportFields> imports = ImportsIn(world_, "data");
        c.change(imports[3]);
        MemoryFileSystem files = DiskOf(world_);
        RecordingFeedback feedback;
        const BatchResult result = RunBatchOn(EntriesOf(imports), files, feedback);
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        EXPECT_TRUE(std::get<ImportError>(result).Message.starts_with(c.said)) << std::get<ImportError>(result).Message;
        EXPECT_EQ(ContentsOf(files), Prefixed(world_.Files));
    }
}

TEST_F(Batch, ATargetWithoutRoomForAllItsImportsIsRefusedBeforeAnyWrite) {
    TempFolder folder;
    for (const auto& [name, bytes] : world_.Files) {
        folder.Write(name, bytes);
    }
    // a.bin grows by 131329 bytes with the first import and by 256 more with
    // the fifth, and its journal takes some 8.5 KB: room for each import with
    // its journal, not for both.
    FaultyFileSystem files;
    files.ClaimedSpace = 140'000;
    RecordingFeedback feedback;
    const BatchResult result =
        RunBatchOn(EntriesOf(ImportsIn(world_, folder.Root().generic_string())), files, feedback);
    ASSERT_TRUE(std::holds_alternative<ImportError>(result));
    const ImportError& error = std::get<ImportError>(result);
    EXPECT_EQ(error.Kind, ImportErrorKind::FileAccess);
    // 131585 bytes of growth, and the journal of the bytes the imports
    // overwrite inside a.bin's old length.
    const std::string said = "a.bin\": not enough free space on its disk (";
    const std::size_t at = error.Message.find(said);
    ASSERT_NE(at, std::string::npos) << error.Message;
    EXPECT_GT(std::stoull(error.Message.substr(at + said.size())), 140'000U) << error.Message;
    EXPECT_NE(error.Message.find(" bytes needed, 140000 available)"), std::string::npos) << error.Message;
    EXPECT_FALSE(error.Message.starts_with("import ")) << "refused for one import alone: " << error.Message;
    EXPECT_EQ(files.Writes(), 0U);
    for (const auto& [name, bytes] : world_.Files) {
        EXPECT_EQ(folder.Read(name), bytes) << name;
    }
    EXPECT_EQ(folder.Listing().size(), world_.Files.size());
}

// A failed step of any kind anywhere (a create, write, resize, sync, removal
// or folder sync, the commit marker's included): every target as it was, or,
// when only a step after the commit failed, every one imported; a journal is
// left only by a rollback that failed too, or beside a batch that stands.
TEST_F(Batch, AFailedStepOfAnyKindAnywhereRestoresEveryTarget) {
    MemoryFileSystem counting = DiskOf(world_);
    ASSERT_TRUE(std::holds_alternative<BatchDone>(RunBatch(world_, counting)));
    ASSERT_GT(counting.Writes(), 2 * 3 + 5 * 3U);  // two journals, five imports' writes, the marker
    ForEveryFault(
        DiskOf(world_), [&](MemoryFileSystem& files) { return RunBatch(world_, files); },
        [&](MemoryFileSystem& files, const BatchResult& result) {
            if (std::holds_alternative<BatchDone>(result)) {
                // Only a step after the commit failed (a journal's removal,
                // never a write): the batch stands, and what it left is what
                // the next run only removes.
                EXPECT_NE(files.FailStep->Kind, MemoryFileSystem::StepKind::Write) << "a failed write not reported";
                RecoverEveryTarget(files, world_);
                EXPECT_EQ(ContentsOf(files), single_.Files);
                return;
            }
            const ImportError& error = std::get<ImportError>(result);
            ExpectFailedRun(error, files, Prefixed(world_.Files), single_.Files,
                            [&](MemoryFileSystem& f) { RecoverEveryTarget(f, world_); });
            if (error.Kind == ImportErrorKind::WriteFailed && error.Cause != ImportErrorKind::NotDurable) {
                EXPECT_NE(error.Message.find("every target of the batch was restored as it was"), std::string::npos)
                    << error.Message;
            }
        });
}

TEST_F(Batch, AStopBeforeTheLastWriteRestoresEveryTarget) {
    MemoryFileSystem counting = DiskOf(world_);
    ASSERT_TRUE(std::holds_alternative<BatchDone>(RunBatch(world_, counting)));
    const std::size_t writes = counting.Writes();
    std::size_t stopped = 0;
    for (std::size_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE(testing::Message() << "stop asked at write " << k << " of " << writes);
        MemoryFileSystem files = DiskOf(world_);
        StopRequest stop;
        files.Watch = [&](const MemoryFileSystem::Step& step) {
            if (step.Kind == MemoryFileSystem::StepKind::Write && files.Writes() == k) {
                stop.Request(15);
            }
        };
        const BatchResult result = RunBatch(world_, files, RunMode::Write, &stop);
        files.Watch = nullptr;
        if (const auto* error = std::get_if<ImportError>(&result)) {
            EXPECT_EQ(error->Kind, ImportErrorKind::Stopped) << error->Message;
            EXPECT_EQ(ContentsOf(files), Prefixed(world_.Files));
            ++stopped;
        } else {
            // Asked for after the last import's last write: the batch finishes.
            EXPECT_EQ(ContentsOf(files), single_.Files);
        }
    }
    EXPECT_GT(stopped, writes / 2);
}

// Whether every target is as it was, or every target as imported; no
// journal and no commit marker may be left.
void ExpectAllOrNothing(const MemoryFileSystem& files, const BatchWorld& world, const Contents& imported) {
    bool before = true;
    bool after = true;
    for (const std::string& name : files.Names()) {
        EXPECT_FALSE(name.ends_with(std::string(JournalSuffix))) << name << " left after recovery";
        EXPECT_EQ(name.find(".pellux-batch-"), std::string::npos) << name << " left after recovery";
    }
    for (const auto& [name, bytes] : world.Files) {
        const auto now = files.Get("data/" + name);
        ASSERT_TRUE(now.has_value()) << name;
        before = before && *now == bytes;
        after = after && *now == imported.at("data/" + name);
    }
    EXPECT_TRUE(before || after) << "the targets are neither all as they were nor all imported";
}

// Rewrites each complete journal of `world`'s targets on `files` as an earlier
// build laid it out, in `version`; returns how many it rewrote.
std::size_t RewriteJournalsAs(MemoryFileSystem& files, const BatchWorld& world, std::uint32_t version) {
    std::size_t rewritten = 0;
    for (const std::string& target : world.Targets) {
        const std::string path = "data/" + target + std::string(JournalSuffix);
        const auto bytes = files.Get(path);
        if (!bytes) {
            continue;
        }
        std::vector<std::uint8_t> buffer(1 << 16);
        if (ReadJournal(*files.OpenRead(path), buffer).State != JournalState::Complete) {
            continue;
        }
        files.Rewrite(path, AsEarlierJournal(*bytes, version));
        ++rewritten;
    }
    return rewritten;
}

// After a crash at every step of `run` on a copy of `disk`, the journals left
// in the layout of each of `versions` are recovered as those written now are.
void ExpectEarlierJournalsRecoveredAlike(const MemoryFileSystem& disk, const BatchWorld& world,
                                         const std::function<void(MemoryFileSystem&)>& run,
                                         std::initializer_list<std::uint32_t> versions) {
    std::size_t compared = 0;
    ForEveryCrash(disk, run,
                  [&](const MemoryFileSystem& files, Cut) {
                      MemoryFileSystem now = files.AfterKill();
                      RecoverEveryTarget(now, world);
                      for (const std::uint32_t version : versions) {
                          SCOPED_TRACE(testing::Message() << "version " << version);
                          MemoryFileSystem earlier = files.AfterKill();
                          if (RewriteJournalsAs(earlier, world, version) == 0) {
                              continue;
                          }
                          RecoverEveryTarget(earlier, world);
                          EXPECT_TRUE(ContentsOf(earlier) == ContentsOf(now))
                              << "recovered otherwise than the journals written now";
                          ++compared;
                      }
                  },
                  {Cut::Kill});
    EXPECT_GT(compared, 0U);
}

TEST_F(Batch, ACrashAtEveryStepThenRecoveryLeavesAllTargetsAsTheyWereOrAllImported) {
    MemoryFileSystem counting = DiskOf(world_);
    ASSERT_TRUE(std::holds_alternative<BatchDone>(RunBatch(world_, counting)));
    std::size_t asTheyWere = 0;
    std::size_t imported = 0;
    ForEveryCrash(
        DiskOf(world_), [&](MemoryFileSystem& files) { static_cast<void>(RunBatch(world_, files)); },
        [&](const MemoryFileSystem& crashed, Cut cut) {
            MemoryFileSystem recovering = After(crashed, cut);
            RecoverEveryTarget(recovering, world_);
            ExpectAllOrNothing(recovering, world_, single_.Files);
            (recovering.Get("data/a.bin") == world_.Files.at("a.bin") ? asTheyWere : imported) += 1;
        });
    // Both ends are reached: the crash tests the window between them.
    EXPECT_GT(asTheyWere, 0U);
    EXPECT_GT(imported, 0U);
}

// After a crash that left the batch to be rolled back, the same batch run
// again recovers every target and goes on from the restored files, as a
// single import does: it plans from the lengths recovery left, not those
// read before it.
TEST_F(Batch, RunAgainAfterACrashItRollsBackThenImportsEveryTarget) {
    MemoryFileSystem counting = DiskOf(world_);
    ASSERT_TRUE(std::holds_alternative<BatchDone>(RunBatch(world_, counting)));
    std::size_t rolledBack = 0;
    ForEveryCrash(
        DiskOf(world_), [&](MemoryFileSystem& files) { static_cast<void>(RunBatch(world_, files)); },
        [&](const MemoryFileSystem& crashed, Cut cut) {
            MemoryFileSystem recovered = After(crashed, cut);
            RecoverEveryTarget(recovered, world_);
            if (recovered.Get("data/a.bin") != world_.Files.at("a.bin")) {
                return;  // the batch had committed: run again, it is another batch
            }
            MemoryFileSystem again = After(crashed, cut);
            const BatchResult result = RunBatch(world_, again);
            ASSERT_TRUE(std::holds_alternative<BatchDone>(result)) << std::get<ImportError>(result).Message;
            EXPECT_EQ(ContentsOf(again), single_.Files);
            ++rolledBack;
        });
    EXPECT_GT(rolledBack, 0U);
}

// A batch's journals as earlier builds wrote them (version 5, and 2 without
// the birth) are recovered as those written now are.
TEST_F(Batch, JournalsOfEarlierBuildsAreRecoveredAsThoseWrittenNow) {
    ExpectEarlierJournalsRecoveredAlike(
        DiskOf(world_), world_, [&](MemoryFileSystem& files) { static_cast<void>(RunBatch(world_, files)); }, {5, 2});
}

// A failure of any step of any kind (a create, write, resize, sync, removal
// or folder sync, the commit marker's included), then a crash at any step
// after it or none: recovery leaves every target as it was or every one
// imported.
TEST_F(Batch, AFaultOfAnyKindAtAnyStepThenACrashEndsAllOrNothing) {
    ForEveryFault(
        DiskOf(world_), [&](MemoryFileSystem& files) { return RunBatch(world_, files); },
        [](MemoryFileSystem&, const BatchResult&) {},
        [&](const MemoryFileSystem& files, Cut cut) {
            MemoryFileSystem recovering = After(files, cut);
            RecoverEveryTarget(recovering, world_);
            ExpectAllOrNothing(recovering, world_, single_.Files);
        });
}

TEST_F(Batch, AnotherRunFindingAFinishedBatchsJournalOnlyRemovesIt) {
    // Crash right after the marker is durable: every journal still there.
    MemoryFileSystem counting = DiskOf(world_);
    std::size_t markerSynced = 0;
    counting.Watch = [&](const MemoryFileSystem::Step& step) {
        if (step.Kind == MemoryFileSystem::StepKind::SyncFolder && markerSynced == 0 &&
            std::ranges::any_of(counting.Names(),
                                [](const std::string& n) { return n.find(".pellux-batch-") != std::string::npos; })) {
            markerSynced = counting.Steps();
        }
    };
    ASSERT_TRUE(std::holds_alternative<BatchDone>(RunBatch(world_, counting)));
    ASSERT_GT(markerSynced, 0U);
    MemoryFileSystem files = DiskOf(world_);
    files.CrashAtStep = markerSynced + 1;
    EXPECT_THROW(static_cast<void>(RunBatch(world_, files)), SimulatedCrash);
    MemoryFileSystem crashed = files.AfterPowerCut();
    ASSERT_TRUE(crashed.Get("data/a.bin" + std::string(JournalSuffix)).has_value());
    ASSERT_TRUE(crashed.Get("data/b.bin" + std::string(JournalSuffix)).has_value());

    RecordingFeedback feedback;
    const auto recovered = RunRecoveryOn("data/a.bin", crashed, feedback);
    ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
    EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::FinishedBatch);
    EXPECT_EQ(crashed.Get("data/a.bin"), single_.Files.at("data/a.bin"));
    static_cast<void>(RunRecoveryOn("data/b.bin", crashed, feedback));
    // The last journal gone, its marker goes too.
    EXPECT_EQ(ContentsOf(crashed), single_.Files);
}

// A crash while the marker is being written leaves it cut short: it vouches
// for nothing, every target rolls back, and the marker goes with the journals.
TEST_F(Batch, AMarkerCutShortByACrashGoesWithTheRollback) {
    const auto batch = [&](MemoryFileSystem& files) {
        return RunBatch(world_, files);
    };
    const std::vector<std::size_t> markerWrites =
        StepsWhere(DiskOf(world_), batch, [](const MemoryFileSystem::Step& step) {
            return step.Kind == MemoryFileSystem::StepKind::Write &&
                   step.Path.find(".pellux-batch-") != std::string::npos;
        });
    ASSERT_FALSE(markerWrites.empty());
    MemoryFileSystem files = DiskOf(world_);
    CrashAtStep(files, markerWrites.front(), batch);  // its write lands half its bytes
    MemoryFileSystem crashed = files.AfterKill();
    ASSERT_TRUE(std::ranges::any_of(
        crashed.Names(), [](const std::string& name) { return name.find(".pellux-batch-") != std::string::npos; }));

    RecoverEveryTarget(crashed, world_);
    EXPECT_EQ(ContentsOf(crashed), Prefixed(world_.Files));
}

// One undo record of a whole batch: every target back as it was, all of them
// or none.
class BatchUndo : public Batch {
protected:
    static constexpr const char* Record = "data/batch.undo";

    // The world's files on a memory disk, the batch run with its record.
    [[nodiscard]] MemoryFileSystem Imported() const {
        MemoryFileSystem files = DiskOf(world_);
        RunOutputs outputs;
        outputs.UndoRecord = Record;
        const BatchResult result = RunBatch(world_, files, RunMode::Write, nullptr, outputs);
        EXPECT_TRUE(std::holds_alternative<BatchDone>(result)) << std::get<ImportError>(result).Message;
        return files;
    }

    // The files as the batch left them, its record included.
    [[nodiscard]] Contents ImportedContents() const {
        Contents contents = single_.Files;
        contents[Record] = *Imported().Get(Record);
        return contents;
    }

    // Every file as before the batch, and the record.
    [[nodiscard]] Contents UndoneContents() const {
        Contents contents = Prefixed(world_.Files);
        contents[Record] = *Imported().Get(Record);
        return contents;
    }

    [[nodiscard]] static std::variant<UndoDone, ImportError> Undo(FileSystem& files, const UndoOptions& options = {}) {
        RecordingFeedback feedback;
        return RunUndoOn(Record, files, feedback, options);
    }
};

TEST_F(BatchUndo, TakesEveryTargetBackAndOnlyOnce) {
    MemoryFileSystem files = Imported();
    EXPECT_EQ(ContentsOf(files), ImportedContents());

    const auto undone = Undo(files);
    ASSERT_TRUE(std::holds_alternative<UndoDone>(undone)) << std::get<ImportError>(undone).Message;
    const UndoDone& done = std::get<UndoDone>(undone);
    EXPECT_TRUE(done.OfBatch);
    ASSERT_EQ(done.Targets.size(), world_.Targets.size());
    for (std::size_t k = 0; k < world_.Targets.size(); ++k) {
        EXPECT_EQ(done.Targets[k].Target, "data/" + world_.Targets[k]);
        EXPECT_EQ(done.Targets[k].OldLength, world_.Files.at(world_.Targets[k]).size());
        EXPECT_EQ(done.Targets[k].ImportedLength, single_.Files.at("data/" + world_.Targets[k]).size());
    }
    EXPECT_EQ(ContentsOf(files), UndoneContents()) << "every target as before, the record kept, nothing else";

    const auto again = Undo(files);
    ASSERT_TRUE(std::holds_alternative<ImportError>(again));
    EXPECT_EQ(std::get<ImportError>(again).Kind, ImportErrorKind::NotUndoable);
    EXPECT_EQ(ContentsOf(files), UndoneContents());
}

TEST_F(BatchUndo, ADryRunWritesNoRecord) {
    MemoryFileSystem files = DiskOf(world_);
    RunOutputs outputs;
    outputs.UndoRecord = Record;
    EXPECT_TRUE(std::holds_alternative<BatchDone>(RunBatch(world_, files, RunMode::DryRun, nullptr, outputs)));
    EXPECT_EQ(ContentsOf(files), Prefixed(world_.Files));
}

TEST_F(BatchUndo, AFailedBatchLeavesNoRecord) {
    MemoryFileSystem files = DiskOf(world_);
    files.FailStep =
        MemoryFileSystem::Fault{MemoryFileSystem::StepKind::Write,
                                Imported().Writes()};  // the last write, the commit marker's: the batch rolls back
    RunOutputs outputs;
    outputs.UndoRecord = Record;
    const BatchResult result = RunBatch(world_, files, RunMode::Write, nullptr, outputs);
    ASSERT_TRUE(std::holds_alternative<ImportError>(result));
    EXPECT_EQ(ContentsOf(files), Prefixed(world_.Files));
}

// The single import's reader knows the batch's record for what it is.
TEST_F(BatchUndo, IsNoRecordOfOneImport) {
    MemoryFileSystem files = Imported();
    const auto record = files.OpenRead(Record);
    std::vector<std::uint8_t> buffer(1 << 16);
    const JournalContent read = ReadJournal(*record, buffer, SavedBytesKind::UndoRecord);
    EXPECT_EQ(read.State, JournalState::Damaged);
    EXPECT_EQ(read.Problem, "the undo record of a batch, not of one import");
    const auto checked = ReadUndoRecord(*record, buffer);
    ASSERT_TRUE(std::holds_alternative<UndoRecordContent>(checked)) << std::get<std::string>(checked);
    const UndoRecordContent& batch = std::get<UndoRecordContent>(checked);
    ASSERT_EQ(batch.State, JournalState::Complete) << batch.Problem;
    EXPECT_TRUE(batch.OfBatch);
    EXPECT_EQ(batch.Targets.size(), world_.Targets.size());
}

TEST_F(BatchUndo, RefusedWithoutAChangeWhenOneTargetChangedOrIsNamed) {
    struct Case {
        const char* name;
        std::function<void(MemoryFileSystem&)> change;
        std::optional<std::filesystem::path> file2;
        const char* said;
    };
    const Case cases[] = {
        {"a byte of b.bin's first region changed",
         [](MemoryFileSystem& files) {
             auto bytes = *files.Get("data/b.bin");
             bytes[200'000 + 7] ^= 0xFF;
             files.Rewrite("data/b.bin", bytes);
         },
         {},
         "File2 \"data/b.bin\" no longer holds what the import left (the raw region, positions 200000 to"},
        {"a.bin grown",
         [](MemoryFileSystem& files) {
             auto bytes = *files.Get("data/a.bin");
             bytes.push_back(0);
             files.Rewrite("data/a.bin", bytes);
         },
         {},
         "File2 \"data/a.bin\" no longer holds what the import left"},
        {"b.bin replaced by a copy",
         [](MemoryFileSystem& files) {
             const auto bytes = *files.Get("data/b.bin");
             files.Erase("data/b.bin");
             files.Put("data/b.bin", bytes);
         },
         {},
         "was made for another file"},
        {"--file2 given", [](MemoryFileSystem&) {}, "data/a.bin", "is a batch's, made for 2 targets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files = Imported();
        c.change(files);
        const Contents before = ContentsOf(files);
        const std::size_t steps = files.Steps();
        UndoOptions options;
        options.Target = c.file2;
        const auto undone = Undo(files, options);
        ASSERT_TRUE(std::holds_alternative<ImportError>(undone));
        const ImportError& error = std::get<ImportError>(undone);
        EXPECT_EQ(error.Kind, ImportErrorKind::NotUndoable) << error.Message;
        EXPECT_NE(error.Message.find(c.said), std::string::npos) << error.Message;
        EXPECT_NE(error.Message.find("nothing was written"), std::string::npos) << error.Message;
        EXPECT_EQ(files.Steps(), steps) << "a refused undo changed something";
        EXPECT_EQ(ContentsOf(files), before);
    }
}

// A failed step of any kind anywhere in a batch's undo: every target still
// imported, and the next undo takes them all back; or, when only a step after
// the commit failed, every target undone.
TEST_F(BatchUndo, AFailedStepOfAnyKindAnywhereLeavesEveryTargetImported) {
    const Contents importedContents = ImportedContents();
    const Contents undoneContents = UndoneContents();
    ForEveryFault(
        Imported(), [](MemoryFileSystem& files) { return Undo(files); },
        [&](MemoryFileSystem& files, const std::variant<UndoDone, ImportError>& undone) {
            if (std::holds_alternative<UndoDone>(undone)) {
                // Only a step after the undo stood: what it leaves goes with the next run.
                RecoverEveryTarget(files, world_);
                EXPECT_EQ(ContentsOf(files), undoneContents);
                return;
            }
            const ImportError& error = std::get<ImportError>(undone);
            ExpectFailedRun(error, files, importedContents, undoneContents,
                            [&](MemoryFileSystem& f) { RecoverEveryTarget(f, world_); });
            if (ContentsOf(files) != importedContents) {
                return;  // the undo stands, or is finished by the recovery
            }
            files.FailStep.reset();
            ASSERT_TRUE(std::holds_alternative<UndoDone>(Undo(files)));
            EXPECT_EQ(ContentsOf(files), undoneContents);
        });
}

// A kill or a power cut at every step of a batch's undo, then recovery of
// each target: every target imported, or every target as before the batch.
TEST_F(BatchUndo, ACrashAtEveryStepThenRecoveryLeavesAllImportedOrAllUndone) {
    const MemoryFileSystem imported = Imported();
    const Contents importedContents = ImportedContents();
    const Contents undoneContents = UndoneContents();
    MemoryFileSystem counting = imported.AfterKill();
    ASSERT_TRUE(std::holds_alternative<UndoDone>(Undo(counting)));
    std::size_t stillImported = 0;
    std::size_t undone = 0;
    ForEveryCrash(
        imported, [&](MemoryFileSystem& files) { static_cast<void>(Undo(files)); },
        [&](const MemoryFileSystem& crashed, Cut cut) {
            MemoryFileSystem after = After(crashed, cut);
            for (const std::string& target : world_.Targets) {
                RecordingFeedback feedback;
                const auto recovered = RunRecoveryOn("data/" + target, after, feedback);
                ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
            }
            // No journal and no marker left: every file is one of the two ends.
            const Contents now = ContentsOf(after);
            if (now == importedContents) {
                ++stillImported;
                // Still undoable from the same record.
                ASSERT_TRUE(std::holds_alternative<UndoDone>(Undo(after)));
            } else {
                EXPECT_EQ(now, undoneContents) << "neither every target imported nor every target undone";
                ++undone;
            }
        });
    EXPECT_GT(stillImported, 0U);
    EXPECT_GT(undone, 0U);
}

// A failure of any step of any kind of a batch's undo (its commit marker's
// included), then a kill or power cut at once or at any later step:
// recovery leaves every target imported or every target undone.
TEST_F(BatchUndo, AFaultOfAnyKindAtAnyStepThenACrashEndsAllImportedOrAllUndone) {
    const Contents importedContents = ImportedContents();
    const Contents undoneContents = UndoneContents();
    ForEveryFault(
        Imported(), [](MemoryFileSystem& files) { return Undo(files); },
        [](MemoryFileSystem&, const std::variant<UndoDone, ImportError>&) {},
        [&](const MemoryFileSystem& files, Cut cut) {
            MemoryFileSystem after = After(files, cut);
            for (const std::string& target : world_.Targets) {
                RecordingFeedback feedback;
                const auto recovered = RunRecoveryOn("data/" + target, after, feedback);
                ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
            }
            Contents now = ContentsOf(after);
            std::erase_if(now, [](const auto& file) { return file.first.find(".pellux-batch-") != std::string::npos; });
            EXPECT_TRUE(now == importedContents || now == undoneContents)
                << "neither every target imported nor every target undone";
        });
}

// The journals of a batch's undo say so by their kind (4, in the layout of
// version 8), and carry what tells the very file apart from a later one
// under its identity, as every journal written now does.
TEST_F(BatchUndo, ItsJournalsAreOfTheirOwnKindWithTheTargetsBirth) {
    std::size_t seen = 0;
    ForEveryCrash(
        Imported(), [](MemoryFileSystem& files) { return Undo(files); },
        [&](const MemoryFileSystem& files, Cut) {
            MemoryFileSystem after = files.AfterKill();
            for (const std::string& target : world_.Targets) {
                const std::string path = "data/" + target + ".pellux-journal";
                const auto bytes = after.Get(path);
                if (!bytes) {
                    continue;
                }
                const auto journal = after.OpenRead(path);
                std::vector<std::uint8_t> buffer(1 << 16);
                const JournalContent read = ReadJournal(*journal, buffer);
                if (read.State != JournalState::Complete) {
                    continue;
                }
                SCOPED_TRACE(path);
                ASSERT_GE(bytes->size(), 16U);
                EXPECT_EQ((*bytes)[8], 8);
                EXPECT_EQ((*bytes)[12], 4);
                EXPECT_TRUE(read.Target.OfUndo);
                EXPECT_FALSE(read.Target.CommitMarker.empty());
                EXPECT_TRUE(read.Born.has_value());
                ++seen;
            }
        },
        {Cut::Kill});
    EXPECT_GT(seen, 0U);
}

// The journals of a batch's undo as earlier builds wrote them (version 7) are
// recovered as those written now are.
TEST_F(BatchUndo, JournalsOfEarlierBuildsAreRecoveredAsThoseWrittenNow) {
    ExpectEarlierJournalsRecoveredAlike(Imported(), world_,
                                        [](MemoryFileSystem& files) { static_cast<void>(Undo(files)); }, {7});
}

}  // namespace
}  // namespace pellux::test
