/*
 * Decides whether an undo record can be acted on, and puts any objection into words.
 * ReadUndoRecord bounds the record's size by the number of targets its header claims, has
 * ReadRecordOfParts parse it, and then passes each target to TargetProblem. That runs the length,
 * written-range and saved-range checks in turn and stops at the first one that fails. The texts
 * start in lower case because they continue a sentence of the caller's.
 */
#include "engine/undo/ReadUndoRecord.h"

#include "engine/ByteRange.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux {

namespace {

// The block has to stay first: WrittenProblem measures the other two counts against counts[0].
constexpr std::array<std::pair<WrittenPart, std::string_view>, 3> Parts{{
    {WrittenPart::Block, "the block"},
    {WrittenPart::RawRegion, "the raw region"},
    {WrittenPart::StoredLength, "the stored length"},
}};

[[nodiscard]] std::optional<std::string> LengthProblem(std::string_view which, std::uint64_t length) {
    if (length > MaxRecordedLength) {
        return "the " + std::string(which) + " length it gives, " + std::to_string(length) +
               ", is past the largest position a file of an import can have (" + std::to_string(MaxRecordedLength) +
               ")";
    }
    return std::nullopt;
}

// One import writes the block, the raw region and the stored length, once
// each; a batch target that received several imports holds the three of
// each of them.
[[nodiscard]] std::optional<std::string> WrittenProblem(const ImportOutcome& outcome, bool ofBatch) {
    std::array<std::ptrdiff_t, Parts.size()> counts{};
    for (std::size_t k = 0; k < Parts.size(); ++k) {
        counts[k] =
            std::count_if(outcome.Written.begin(), outcome.Written.end(),
                          [part = Parts[k].first](const WrittenRange& written) { return written.Part == part; });
        // In a batch's record, counts of 2, 2 and 2 pass as two imports, while 2, 1 and 2 fail at
        // the raw region. The block itself can fail there only with a count of 0, so the text
        // comparing a count with the block's is never used for the block.
        const bool fits = ofBatch ? counts[k] >= 1 && counts[k] == counts[0] : counts[k] == 1;
        if (!fits) {
            const std::string many = ofBatch ? "a different number of times than the block's" : "more than once";
            return "it gives " + std::string(Parts[k].second) + "'s range " + (counts[k] == 0 ? "nowhere" : many) +
                   " (" + (ofBatch ? "each" : "an") +
                   " import writes the block, the raw region and the stored length, once each)";
        }
    }
    return std::nullopt;
}

[[nodiscard]] std::optional<std::string> SavedProblem(const JournalContent& record) {
    std::vector<ByteRange> written;
    for (const WrittenRange& range : record.Outcome.Written) {
        written.push_back(range.Range);
    }
    // Each saved range must fit inside a single entry of this list. A saved range from 100 to 140
    // over written ranges 100 to 120 and 110 to 140 fits neither alone, only the two joined.
    written = MergeRanges(std::move(written));
    std::uint64_t end = 0;
    for (const SavedRange& saved : record.Ranges) {
        const ByteRange range = saved.InTarget;
        // Ranges that touch are accepted: after one that ends at 20, the next may start at 20 but
        // not at 19.
        if (range.Offset < end) {
            return std::string("its saved ranges overlap or are out of order");
        }
        // An empty range puts nothing back, so it needs no written range around it. Letting it
        // through here also keeps End() - 1 in the message below from falling before the range's
        // own offset.
        const bool inWritten = range.Size == 0 || std::any_of(written.begin(), written.end(), [&](ByteRange w) {
                                   return w.Offset <= range.Offset && range.End() <= w.End();
                               });
        if (!inWritten) {
            return "it saves bytes at offsets " + std::to_string(range.Offset) + " to " +
                   std::to_string(range.End() - 1) + ", which the import did not write";
        }
        end = range.End();
    }
    return std::nullopt;
}

// What is wrong with one target's part of a complete record, if anything.
[[nodiscard]] std::optional<std::string> TargetProblem(const JournalContent& content, bool ofBatch) {
    std::optional<std::string> problem = LengthProblem("old", content.Target.OldLength);
    if (!problem) {
        problem = LengthProblem("new", content.Outcome.NewLength);
    }
    if (!problem && content.Target.OldLength > content.Outcome.NewLength) {
        problem = "its old length, " + std::to_string(content.Target.OldLength) + ", is above its new length, " +
                  std::to_string(content.Outcome.NewLength) + " (an import never shortens a file)";
    }
    // Each check runs only while no problem is found, so the message names the first one and a
    // later check can count on the earlier ones having held.
    if (!problem) {
        problem = WrittenProblem(content.Outcome, ofBatch);
    }
    if (!problem) {
        problem = SavedProblem(content);
    }
    return problem;
}

}  // namespace

std::variant<UndoRecordContent, std::string> ReadUndoRecord(FileHandle& record, std::span<std::uint8_t> buffer) {
    // A batch's record may hold a whole record's worth for each target.
    const std::uint64_t largest = RecordedTargetCount(record) * MaxUndoRecordBytes;
    // The count behind this limit comes from a header whose checksum has not been checked yet, so
    // it serves as a size limit only. A record claiming 3 targets may be up to 3 * 2149580799 =
    // 6448742397 bytes long; the largest count, 65536, still keeps the product far below 64 bits.
    if (const std::uint64_t size = record.Size(); size > largest) {
        return "it is " + std::to_string(size) + " bytes long, more than any undo record can be (" +
               std::to_string(largest) + ")";
    }
    UndoRecordContent content = ReadRecordOfParts(record, buffer);
    if (content.State == JournalState::Partial) {
        return std::string("it was never finished, so the import it was written for never began");
    }
    if (content.State == JournalState::Damaged) {
        return std::move(content.Problem);
    }
    for (const JournalContent& target : content.Targets) {
        if (auto problem = TargetProblem(target, content.OfBatch)) {
            // A batch's record covers several files, so the message has to say which one the
            // problem belongs to.
            if (content.OfBatch) {
                return "for " + target.Target.Path.string() + ", " + std::move(*problem);
            }
            return std::move(*problem);
        }
    }
    return content;
}

}  // namespace pellux
