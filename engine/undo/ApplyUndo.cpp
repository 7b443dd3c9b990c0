#include "engine/undo/ApplyUndo.h"

#include "engine/FilePosition.h"
#include "engine/write/ChunkedCopy.h"
#include "engine/write/JournaledWrite.h"

#include <string>
#include <vector>

namespace pellux {

namespace {

[[nodiscard]] std::string NameOf(WrittenPart part) {
    switch (part) {
        case WrittenPart::Block:
            return "the block";
        case WrittenPart::RawRegion:
            return "the raw region";
        case WrittenPart::StoredLength:
            return "the stored length";
    }
    return "a written range";
}

[[nodiscard]] std::string PositionsOf(ByteRange range) {
    return "positions " + std::to_string(range.Offset + 1) + " to " + std::to_string(range.End());
}

}  // namespace

std::optional<ImportError> CheckUndoable(const JournalContent& record, FileHandle& target, const NamedFile& shown,
                                         std::span<std::uint8_t> buffer, const StopRequest* stop) {
    const std::uint64_t length = target.Size();
    if (length != record.Outcome.NewLength) {
        return RecordDoesNotFitError(shown, "it is " + std::to_string(length) + " bytes long; the import left it " +
                                                std::to_string(record.Outcome.NewLength) + " bytes long");
    }
    for (const WrittenRange& written : record.Outcome.Written) {
        if (ChecksumOf(target, written.Range, buffer, stop) != written.Checksum) {
            return RecordDoesNotFitError(shown, NameOf(written.Part) + ", " + PositionsOf(written.Range) +
                                                    ", differs from what the import wrote there");
        }
    }
    return std::nullopt;
}

std::optional<ImportError> ApplyUndo(const JournalContent& record, FileHandle& recordFile,
                                     const std::filesystem::path& recordPath, FileHandle& target,
                                     const std::filesystem::path& resolved, const NamedFile& shown, FileSystem& files,
                                     std::span<std::uint8_t> buffer, const StopRequest* stop) {
    const std::uint64_t oldLength = record.Target.OldLength;
    const std::uint64_t importedLength = record.Outcome.NewLength;
    JournaledStep step;
    step.Step = WriteStep::Undo;
    step.JournalPath = JournalPathFor(resolved);
    step.Target = {resolved, target.Identity(), importedLength, true, std::nullopt, {}};
    if (oldLength < importedLength) {
        step.Target.CutTo = oldLength;
    }
    for (const SavedRange& saved : record.Ranges) {
        step.Saved.push_back(saved.InTarget);
    }
    step.Shown = shown;
    step.Describe = [&](const std::filesystem::path& path) {
        if (path == step.JournalPath) {
            return DescribeJournal(path);
        }
        return path == recordPath ? DescribeOtherFile("the undo record", path) : step.Shown;
    };
    return RunJournaled(step, target, files, buffer, stop, [&] {
        for (const SavedRange& saved : record.Ranges) {
            CopyChunked(recordFile, saved.JournalOffset, saved.JournalOffset + saved.InTarget.Size, target,
                        saved.InTarget.Offset, saved.InTarget.Size, false, buffer, stop);
        }
        target.Sync();
        if (step.Target.CutTo) {
            // The last change, made only once every other is durable: a target
            // found cut needs no rollback (CutWasMade).
            StopIfRequested(stop);
            target.Resize(*step.Target.CutTo);
            target.Sync();
        }
    });
}

std::uint64_t RestoredBytes(const JournalContent& record) noexcept {
    return SavedByteCount(record);
}

}  // namespace pellux
