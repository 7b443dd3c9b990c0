/*
 * Turns checked import plans into one journaled write. ApplyImport first makes sure the files on
 * disk are still those of its plan, then hands that plan to WritePlans as a batch of one.
 * WritePlans works out what each plan writes, describes each target for its journal, and gives
 * RunJournaled the change itself as a callback. The vector of writes runs parallel to the plans,
 * so one index stands for a plan, its files and its writes throughout.
 */
#include "engine/write/ApplyImport.h"

#include "engine/CopyBuffer.h"
#include "engine/plan/ImportedView.h"
#include "engine/plan/PlannedWrites.h"
#include "engine/undo/UndoRecord.h"
#include "engine/write/CheckUnchanged.h"
#include "engine/write/WritePlanned.h"

#include <array>
#include <memory>
#include <utility>

namespace pellux {

namespace {

// What `plans` (each made on the files as the ones before it leave them,
// `filesOf`) leave in their one target, read through views of the files as
// they stand (ImportedView), nothing written: the post-image of its journal.
[[nodiscard]] ImportOutcome PostImageOf(std::span<const ImportPlan> plans, std::span<const PlanFiles> filesOf,
                                        const std::vector<PlannedWrites>& writes, std::span<std::uint8_t> buffer,
                                        const StopRequest* stop) {
    std::vector<std::unique_ptr<FileHandle>> views;
    FileHandle* now = filesOf.front().Target;
    for (std::size_t k = 0; k < plans.size(); ++k) {
        // A plan that reads the file it writes must see what the earlier plans did to it, so its
        // source is the newest view and not the file on disk. The views are held by pointer, so
        // the address in `now` stays good when the vector grows.
        FileHandle& source = filesOf[k].Source == filesOf[k].Target ? *now : *filesOf[k].Source;
        views.push_back(std::make_unique<ImportedView>(plans[k], *now, source));
        now = views.back().get();
    }
    ImportOutcome outcome;
    outcome.NewLength = now->Size();
    for (std::size_t k = 0; k < plans.size(); ++k) {
        // Every plan's ranges are read from the last view, so a range that a later plan overwrites
        // is recorded with its final bytes.
        AddWritten(outcome, plans[k], writes[k], *now, buffer, stop, RangeHash::Xxh3);
    }
    return outcome;
}

// How many bytes the imports `into` one target (indices into `writes`) write.
[[nodiscard]] std::uint64_t BytesWritten(const std::vector<PlannedWrites>& writes,
                                         const std::vector<std::size_t>& into) {
    // Overlaps count each time: two imports that each write the same 100 bytes give 200.
    std::uint64_t total = 0;
    for (const std::size_t k : into) {
        for (const ByteRange& range : writes[k].Ranges()) {
            total += range.Size;
        }
    }
    return total;
}

}  // namespace

std::optional<ImportError> WritePlans(std::span<const ImportPlan> plans, std::span<const PlanFiles> filesOf,
                                      std::span<const PlannedTarget> targets, FileSystem& files,
                                      const StopRequest* stop, CopyProgress* progress, const NameOfFile& nameOf,
                                      std::optional<std::size_t>& writing) {
    std::vector<PlannedWrites> writes;
    writes.reserve(plans.size());
    for (const ImportPlan& plan : plans) {
        writes.push_back(WritesOf(plan));
    }
    std::vector<JournaledTarget> journaled;
    journaled.reserve(targets.size());
    for (const PlannedTarget& target : targets) {
        // What to save is measured against the length before the first plan, since a rollback gets
        // rid of later bytes by restoring that length. The post-image is passed as a callable that
        // captures locals by reference, so it must not be called after WritePlans returns.
        journaled.push_back(
            {target.Handle,
             {target.Resolved, target.Identity, target.Length, false, std::nullopt, {}},
             SavedByBatch(writes, target.Imports, target.Length),
             target.Shown,
             [&](std::span<std::uint8_t> through) { return PostImageOf(plans, filesOf, writes, through, stop); },
             BytesWritten(writes, target.Imports)});
    }
    const CopyBuffer storage;
    const std::span<std::uint8_t> buffer = storage.Bytes();
    return RunJournaled(journaled, files, buffer, stop, nameOf, WriteStep::Import, [&] {
        // Every target is reserved before the first plan is written, so a failure to reserve comes
        // before any planned byte has changed.
        for (const JournaledTarget& target : journaled) {
            ReserveRanges(*target.Handle, target.Saved);
        }
        // The last plan's length is the last write: a stop asked for from
        // then on lets the write finish.
        for (std::size_t k = 0; k < plans.size(); ++k) {
            // Set before the write, so that an exception leaves the index of the plan it
            // interrupted.
            writing = k;
            WritePlanned(plans[k], writes[k], *filesOf[k].Source, *filesOf[k].Target, buffer, stop, progress);
        }
        // A failure after the last plan belongs to no single plan.
        writing.reset();
    });
}

std::optional<ImportError> ApplyImport(const ImportPlan& plan, const ImportFiles& opened, FileSystem& files,
                                       const StopRequest* stop, CopyProgress* progress) {
    const NamedFile target = DescribeFile("File2", plan.Target);
    const NamedFile source = DescribeFile("File1", plan.Source);
    // The plan's writes were worked out for either one file or two, so a different answer now
    // makes the plan unusable.
    if (plan.SameFile != opened.SameFile()) {
        return ChangedSinceReadError(target);
    }
    if (auto changed =
            CheckUnchanged(files, plan.Target, *opened.Target, plan.TargetIdentity, plan.TargetLength, target)) {
        return changed;
    }
    // A source without a handle of its own gets no second check. An emptied source is reported as
    // empty and not as changed.
    if (opened.Source) {
        if (auto changed = CheckUnchanged(files, plan.Source, *opened.Source, plan.SourceIdentity, plan.SourceLength,
                                          source, EmptiedFile::Empty)) {
            return changed;
        }
    }
    const std::array<KnownFile, 2> known{{{plan.Target, target}, {plan.Source, source}}};
    const PlanFiles filesOf{&opened.SourceFile(), opened.Target.get()};
    // The only plan has index 0, hence the list of imports {0}.
    const PlannedTarget written{
        opened.Target.get(), opened.ResolvedTarget, plan.TargetIdentity, plan.TargetLength, target, {0}};
    std::optional<std::size_t> writing;
    return WritePlans(
        std::span(&plan, 1), std::span(&filesOf, 1), std::span(&written, 1), files, stop, progress,
        [&](const std::filesystem::path& path) { return NameAmong(known, path); }, writing);
}

}  // namespace pellux
