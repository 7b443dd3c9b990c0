#include "engine/undo/UndoRecord.h"

#include "engine/write/ImportedView.h"
#include "engine/write/PlannedWrites.h"

#include <memory>

namespace pellux {

ImportOutcome OutcomeOf(const ImportPlan& plan, const ImportFiles& opened, std::span<std::uint8_t> buffer,
                        const StopRequest* stop) {
    ImportedView imported(plan, *opened.Target, opened.SourceFile());
    const PlannedWrites& writes = imported.Writes();
    ImportOutcome outcome;
    outcome.NewLength = imported.Size();
    const auto add = [&](WrittenPart part, ByteRange range) {
        outcome.Written.push_back({part, range, ChecksumOf(imported, range, buffer, stop)});
    };
    add(WrittenPart::Block, {ToOffset(plan.BlockAt), plan.Block.size()});
    add(WrittenPart::RawRegion, writes.Region);
    add(WrittenPart::StoredLength, writes.Length);
    return outcome;
}

void WriteUndoRecord(FileSystem& files, const std::filesystem::path& path, const ImportPlan& plan,
                     const ImportFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop) {
    const ImportOutcome outcome = OutcomeOf(plan, opened, buffer, stop);
    const JournalTarget target{opened.ResolvedTarget, plan.TargetIdentity, plan.TargetLength, false, std::nullopt, {}};
    const std::unique_ptr<FileHandle> record = WriteJournal(
        files, path, target, *opened.Target, OverwrittenRanges(plan, WritesOf(plan)), buffer, stop, &outcome);
}

}  // namespace pellux
