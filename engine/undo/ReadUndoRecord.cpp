#include "engine/undo/ReadUndoRecord.h"

#include "engine/write/ByteRange.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux {

namespace {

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

[[nodiscard]] std::optional<std::string> WrittenProblem(const ImportOutcome& outcome) {
    for (const auto& [part, name] : Parts) {
        const auto count = std::count_if(outcome.Written.begin(), outcome.Written.end(),
                                         [part = part](const WrittenRange& written) { return written.Part == part; });
        if (count != 1) {
            return "it gives " + std::string(name) + "'s range " + (count == 0 ? "nowhere" : "more than once") +
                   " (an import writes the block, the raw region and the stored length, once each)";
        }
    }
    return std::nullopt;
}

[[nodiscard]] std::optional<std::string> SavedProblem(const JournalContent& record) {
    std::vector<ByteRange> written;
    for (const WrittenRange& range : record.Outcome.Written) {
        written.push_back(range.Range);
    }
    written = MergeRanges(std::move(written));
    std::uint64_t end = 0;
    for (const SavedRange& saved : record.Ranges) {
        const ByteRange range = saved.InTarget;
        if (range.Offset < end) {
            return std::string("its saved ranges overlap or are out of order");
        }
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

}  // namespace

std::variant<JournalContent, std::string> ReadUndoRecord(FileHandle& record, std::span<std::uint8_t> buffer) {
    if (const std::uint64_t size = record.Size(); size > MaxUndoRecordBytes) {
        return "it is " + std::to_string(size) + " bytes long, more than any undo record can be (" +
               std::to_string(MaxUndoRecordBytes) + ")";
    }
    JournalContent content = ReadJournal(record, buffer, SavedBytesKind::UndoRecord);
    if (content.State == JournalState::Partial) {
        return std::string("it was never finished, so the import it was written for never began");
    }
    if (content.State == JournalState::Damaged) {
        return std::move(content.Problem);
    }
    std::optional<std::string> problem = LengthProblem("old", content.Target.OldLength);
    if (!problem) {
        problem = LengthProblem("new", content.Outcome.NewLength);
    }
    if (!problem && content.Target.OldLength > content.Outcome.NewLength) {
        problem = "its old length, " + std::to_string(content.Target.OldLength) + ", is above its new length, " +
                  std::to_string(content.Outcome.NewLength) + " (an import never shortens a file)";
    }
    if (!problem) {
        problem = WrittenProblem(content.Outcome);
    }
    if (!problem) {
        problem = SavedProblem(content);
    }
    if (problem) {
        return std::move(*problem);
    }
    return content;
}

}  // namespace pellux
