/*
 * Works out what an import or a batch will leave in its targets and stores that, with the bytes
 * about to be overwritten, as an undo record. The checksums are taken through views that show a
 * target as if the writes had been made, while the old bytes come from the target itself. Both
 * writers therefore have to run before the target changes. AddWritten serves both, so their
 * records describe written ranges alike.
 */
#include "engine/undo/UndoRecord.h"

#include "engine/batch/PlanBatch.h"
#include "engine/plan/ImportedView.h"
#include "engine/plan/PlannedWrites.h"
#include "engine/undo/UndoRecordFormat.h"

#include <memory>

namespace pellux {

void AddWritten(ImportOutcome& outcome, const ImportPlan& plan, const PlannedWrites& writes, FileHandle& imported,
                std::span<std::uint8_t> buffer, const StopRequest* stop, RangeHash hash) {
    // The ranges are recorded one by one even where they overlap, because reading the record back
    // requires each part once per import.
    const auto add = [&](WrittenPart part, ByteRange range) {
        outcome.Written.push_back({part, range, ChecksumOf(imported, range, buffer, stop, hash)});
    };
    add(WrittenPart::Block, {ToOffset(plan.BlockAt), plan.Block.size()});
    add(WrittenPart::RawRegion, writes.Region);
    add(WrittenPart::StoredLength, writes.Length);
}

ImportOutcome OutcomeOf(const ImportPlan& plan, const ImportFiles& opened, std::span<std::uint8_t> buffer,
                        const StopRequest* stop) {
    ImportedView imported(plan, *opened.Target, opened.SourceFile());
    ImportOutcome outcome;
    outcome.NewLength = imported.Size();
    AddWritten(outcome, plan, imported.Writes(), imported, buffer, stop);
    return outcome;
}

void WriteUndoRecord(FileSystem& files, const std::filesystem::path& path, const ImportPlan& plan,
                     const ImportFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop) {
    const ImportOutcome outcome = OutcomeOf(plan, opened, buffer, stop);
    const JournalTarget target{opened.ResolvedTarget, plan.TargetIdentity, plan.TargetLength, false, std::nullopt, {}};
    const std::unique_ptr<FileHandle> record = WriteImportRecord(
        files, path, target, *opened.Target, OverwrittenRanges(plan, WritesOf(plan)), outcome, buffer, stop);
}

void WriteBatchUndoRecord(FileSystem& files, const std::filesystem::path& path, const std::vector<ImportPlan>& plans,
                          const BatchFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop) {
    std::vector<PlannedWrites> writes;
    BatchViews views(opened);
    // Every plan is added before the first view is read, so that the checksums describe the whole
    // batch. Where a later import overwrites part of an earlier one's block, the earlier block's
    // checksum must cover the later bytes, as those are what an undo will find.
    for (std::size_t k = 0; k < plans.size(); ++k) {
        writes.push_back(WritesOf(plans[k]));
        views.Add(plans[k], opened.OfImport[k]);
    }
    std::vector<RecordPart> parts;
    const std::vector<std::vector<std::size_t>> importsInto = opened.ImportsInto();
    for (std::size_t f = 0; f < opened.Files.size(); ++f) {
        const RunFile& file = opened.Files[f];
        // A file that is only read from has nothing to put back and gets no part.
        if (!file.Target) {
            continue;
        }
        RecordPart part{{file.Resolved, file.Identity, file.Length, false, std::nullopt, {}},
                        file.Handle.get(),
                        SavedByBatch(writes, importsInto[f], file.Length),
                        {}};
        FileHandle& imported = views.Now(f);
        part.Outcome.NewLength = imported.Size();
        // Each import adds its own three ranges, so a target of two imports gets six entries, two
        // of each part.
        for (const std::size_t k : importsInto[f]) {
            AddWritten(part.Outcome, plans[k], writes[k], imported, buffer, stop);
        }
        parts.push_back(std::move(part));
    }
    const std::unique_ptr<FileHandle> record = WriteRecordOfParts(files, path, parts, buffer, stop);
}

}  // namespace pellux
