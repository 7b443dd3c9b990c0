#include "engine/undo/ApplyUndo.h"

#include "engine/FilePosition.h"
#include "engine/files/BufferedCopy.h"
#include "engine/journal/JournaledWrite.h"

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
        case WrittenPart::PutBack:
            break;  // an undo's own writes: never in an undo record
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

namespace {

// The journal of the undo of `record`'s import into `target` (at
// `resolved`): it saves the bytes the undo overwrites inside the imported
// length, and the undo ends by cutting the target to its old length when the
// import made it longer.
[[nodiscard]] JournalTarget UndoJournalTarget(const JournalContent& record, const std::filesystem::path& resolved,
                                              FileHandle& target) {
    JournalTarget journal{resolved, target.Identity(), record.Outcome.NewLength, true, std::nullopt, {}};
    if (record.Target.OldLength < record.Outcome.NewLength) {
        journal.CutTo = record.Target.OldLength;
    }
    return journal;
}

[[nodiscard]] std::vector<ByteRange> PutBackRanges(const JournalContent& record) {
    std::vector<ByteRange> ranges;
    for (const SavedRange& saved : record.Ranges) {
        ranges.push_back(saved.InTarget);
    }
    return ranges;
}

// What the undo of `record` leaves in its target: the bytes the import
// overwrote, read from `recordFile`, and its old length. The post-image of
// the undo's journal.
[[nodiscard]] ImportOutcome UndoneImage(const JournalContent& record, FileHandle& recordFile,
                                        std::span<std::uint8_t> buffer, const StopRequest* stop) {
    ImportOutcome outcome;
    outcome.NewLength = record.Target.OldLength;
    for (const SavedRange& saved : record.Ranges) {
        outcome.Written.push_back(
            {WrittenPart::PutBack, saved.InTarget,
             ChecksumOf(recordFile, {saved.JournalOffset, saved.InTarget.Size}, buffer, stop, RangeHash::Xxh3)});
    }
    return outcome;
}

// Writes the bytes the import overwrote back into `target`, from `recordFile`.
void PutBack(const JournalContent& record, FileHandle& recordFile, FileHandle& target, std::span<std::uint8_t> buffer,
             const StopRequest* stop) {
    for (const SavedRange& saved : record.Ranges) {
        CopyChunked(recordFile, saved.JournalOffset, saved.JournalOffset + saved.InTarget.Size, target,
                    saved.InTarget.Offset, saved.InTarget.Size, false, buffer, stop);
    }
}

}  // namespace

std::optional<ImportError> ApplyUndo(const std::vector<JournalContent>& record, FileHandle& recordFile,
                                     const std::filesystem::path& recordPath, const std::vector<UndoTarget>& targets,
                                     FileSystem& files, std::span<std::uint8_t> buffer, const StopRequest* stop) {
    // A failure's file is named by either path the run reaches a target by;
    // any other is a journal (or the commit marker) of the undo.
    std::vector<KnownFile> known{{recordPath, DescribeOtherFile("the undo record", recordPath)}};
    std::vector<JournaledTarget> journaled;
    journaled.reserve(record.size());
    for (std::size_t k = 0; k < record.size(); ++k) {
        const UndoTarget& target = targets[k];
        known.push_back({target.Path, target.Shown});
        known.push_back({target.Resolved, target.Shown});
        journaled.push_back({target.Handle, UndoJournalTarget(record[k], target.Resolved, *target.Handle),
                             PutBackRanges(record[k]), target.Shown,
                             [&record = record[k], &recordFile, stop](std::span<std::uint8_t> through) {
                                 return UndoneImage(record, recordFile, through, stop);
                             },
                             SavedByteCount(record[k])});
    }
    return RunJournaled(
        journaled, files, buffer, stop, [&](const std::filesystem::path& path) { return NameAmong(known, path); },
        WriteStep::Undo,
        [&] {
            for (std::size_t k = 0; k < record.size(); ++k) {
                PutBack(record[k], recordFile, *targets[k].Handle, buffer, stop);
            }
        });
}

std::uint64_t RestoredBytes(const JournalContent& record) noexcept {
    return SavedByteCount(record);
}

}  // namespace pellux
