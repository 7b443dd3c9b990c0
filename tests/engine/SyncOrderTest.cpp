// The syncs of a journaled write, in the order the crash protocol makes them
// (engine/journal/JournaledWrite.h): each one there, and none more.
#include "engine/batch/BatchRun.h"
#include "engine/journal/CommitMarker.h"
#include "engine/journal/Journal.h"
#include "engine/journal/JournaledWrite.h"
#include "engine/run/ImportRun.h"
#include "tests/engine/BatchScenario.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace pellux::test {
namespace {

using Step = MemoryFileSystem::Step;
using StepKind = MemoryFileSystem::StepKind;

// Every step but the writes and the space reserved, as "create J", "sync T",
// "sync folder data", "remove J", with each file named by `nameOf`.
[[nodiscard]] std::vector<std::string> Outline(const std::vector<Step>& steps,
                                               const std::function<std::string(const std::string&)>& nameOf) {
    std::vector<std::string> outline;
    for (const Step& step : steps) {
        // There is no default, so that a compiler with the usual warnings on can point out a step
        // kind added later and not handled here.
        switch (step.Kind) {
            case StepKind::Create:
                outline.push_back("create " + nameOf(step.Path));
                break;
            case StepKind::Sync:
                outline.push_back("sync " + nameOf(step.Path));
                break;
            case StepKind::SyncFolder:
                // The folder is shown as recorded, without nameOf, which is meant for file names.
                outline.push_back("sync folder " + step.Path);
                break;
            case StepKind::Remove:
                outline.push_back("remove " + nameOf(step.Path));
                break;
            case StepKind::Write:
            case StepKind::Resize:
            case StepKind::Allocate:
                break;
        }
    }
    return outline;
}

[[nodiscard]] std::string ShortName(const std::string& path) {
    // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path is kept as
    // the name.
    std::string name = path.substr(path.rfind('/') + 1);
    // Only part of the marker's name is looked for, so the expected lists need not know the rest
    // of it.
    if (name.find(CommitMarkerNamePart) != std::string::npos) {
        return "marker";
    }
    return name;
}

// A journal with a post-image needs no folder sync after its removal; one
// of a write too large for its post-image to be worth reading (more than
// PostImageMaxBytes) has none, and its removal is synced with its folder.
TEST(SyncOrder, OneImportSyncsItsJournalOnceItsFolderOnceAndItsTargetOnce) {
    const std::string journal = "target.bin" + std::string(JournalSuffix);
    // The journal is synced first, then the folder that holds its name, and only then the target.
    // The journal goes last, once the target is on disk. In any other order a crash could leave a
    // half-written target with no journal to recover it from.
    const std::vector<std::string> common{"create " + journal, "sync " + journal, "sync folder data", "sync target.bin",
                                          "remove " + journal};
    struct Case {
        ScenarioShape Shape;
        // Whether a second folder sync must follow the removal of the journal.
        bool RemovalSynced;
    };
    // The regions are 0x20100 - 0x20000 = 256 bytes in the first case and 9,000,000 in the second.
    const Case cases[] = {
        {{"with a post-image", 400'000, 0x1001, {300, {{10, 0x20000}, {60, 0x20100}}, {}}, 300'000, 200'000, 0x2001},
         false},
        {{"too large for a post-image",
          9'500'000,
          0x1001,
          {300, {{10, 0x20000}, {60, 0x20000 + 9'000'000}}, {}},
          300'000,
          200'000,
          0x2001},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shape.Name);
        // The region runs from the first pair's value to the last's.
        const auto region = c.Shape.Block.Pairs.back().Value - c.Shape.Block.Pairs.front().Value;
        // Checks the case itself: if PostImageMaxBytes were changed so that a region fell on the
        // other side of it, the test would stop here and not at a puzzling difference in the
        // outline.
        ASSERT_EQ(static_cast<std::uint64_t>(region) > PostImageMaxBytes, c.RemovalSynced);
        const Scenario s = MakeScenario(c.Shape);
        MemoryFileSystem files;
        files.Put("data/source.bin", s.Source);
        files.Put("data/target.bin", s.Target);
        ImportFields fields = s.Fields;
        fields.File1 = "data/source.bin";
        fields.File2 = "data/target.bin";
        std::vector<Step> steps;
        // Set once both files are in place, so that the list holds the steps of the run alone.
        files.Watch = [&](const Step& step) {
            steps.push_back(step);
        };
        RecordingFeedback feedback;
        const ImportResult result = RunImportOn(fields, files, feedback);
        // The message after << is evaluated only when the check fails, which is when the result
        // does hold an ImportError.
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(result)) << std::get<ImportError>(result).Message;
        std::vector<std::string> expected = common;
        if (c.RemovalSynced) {
            // Appended at the end, since it is the removal just before it that this sync makes
            // lasting.
            expected.emplace_back("sync folder data");
        }
        EXPECT_EQ(Outline(steps, ShortName), expected);
        // The order of steps alone would not show wrong contents, so the finished target is
        // compared as well.
        EXPECT_EQ(files.Get("data/target.bin"), s.Expected);
    }
}

TEST(SyncOrder, ABatchSyncsEachFolderOnceAfterItsJournalsGoThenRemovesItsMarker) {
    const BatchWorld world = MakeBatchWorld();
    MemoryFileSystem files;
    for (const auto& [name, bytes] : world.Files) {
        files.Put("data/" + name, bytes);
    }
    std::vector<BatchEntry> entries;
    for (const ImportFields& fields : ImportsIn(world, "data")) {
        // The second member is the import's place in the batch, counted from 1: the size is read
        // before the entry is added.
        entries.push_back({fields, entries.size() + 1});
    }
    std::vector<Step> steps;
    files.Watch = [&](const Step& step) {
        steps.push_back(step);
    };
    RecordingFeedback feedback;
    const BatchResult result = RunBatchOn(entries, files, feedback, {});
    ASSERT_FALSE(std::holds_alternative<ImportError>(result)) << std::get<ImportError>(result).Message;
    // With a single target, doing all journals first and then all targets would look the same as
    // handling each target in turn.
    ASSERT_GE(world.Targets.size(), 2U);

    std::vector<std::string> expected;
    // Each journal is made lasting, along with its name in the folder, before the first target is
    // synced, so a crash between two targets finds a journal for both.
    for (const std::string& target : world.Targets) {
        const std::string journal = target + std::string(JournalSuffix);
        expected.insert(expected.end(), {"create " + journal, "sync " + journal, "sync folder data"});
    }
    // The targets are synced file by file with no folder sync, as they already exist and their
    // names do not change.
    for (const std::string& target : world.Targets) {
        expected.push_back("sync " + target);
    }
    // The marker comes only after the last target is on disk, so finding it means that the whole
    // batch was written.
    expected.insert(expected.end(), {"create marker", "sync marker", "sync folder data"});
    // The journals may go only now: until the marker is lasting, they are what a recovery has to
    // work from.
    for (const std::string& target : world.Targets) {
        expected.push_back("remove " + target + std::string(JournalSuffix));
    }
    // One folder sync covers all the removals, as the targets share a folder. It has to come
    // before the marker goes: otherwise a crash could bring back a journal with no marker left to
    // say that the batch was complete.
    expected.insert(expected.end(), {"sync folder data", "remove marker"});
    EXPECT_EQ(Outline(steps, ShortName), expected);
}

}  // namespace
}  // namespace pellux::test
