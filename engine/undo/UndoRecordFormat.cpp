/*
 * Turns undo records into bytes and back. A record starts with the format's head and a version; a
 * batch's version is followed by a count of targets, and then come the targets' tables and the
 * saved bytes. Both writers build the header in memory and leave the rest to WriteSavedBytes.
 * ReadRecordOfParts parses only what CheckedBody has accepted, whereas RecordedTargetCount peeks
 * at the first fields beforehand, to help bound the record's size.
 */
#include "engine/undo/UndoRecordFormat.h"

#include "engine/LittleEndian.h"
#include "engine/journal/SavedBytes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pellux {

namespace {

// The versions of one import's record and a batch's (SavedBytes.h).
constexpr std::uint32_t ImportRecordVersion = UndoRecordLayouts[0].Version;
constexpr std::uint32_t BatchRecordVersion = UndoRecordLayouts[1].Version;
// A batch's undo record names each target once; past this many it is damaged.
constexpr std::uint64_t MaxRecordedTargets = 1 << 16;

// Reads the header of an undo record whose checksum held, `body` being its
// length without the trailer, into `content`: one target, or (a batch's
// record) one per target. Returns what is wrong with it, if anything.
[[nodiscard]] std::optional<std::string> ParseRecord(FileHandle& record, std::uint64_t body,
                                                     UndoRecordContent& content) {
    HeaderReader header(record, body);
    const std::variant<SavedBytesLayout, std::string> head = ReadHead(header, UndoRecordFormat, "an undo record");
    if (const auto* problem = std::get_if<std::string>(&head)) {
        return *problem;
    }
    const SavedBytesLayout& layout = std::get<SavedBytesLayout>(head);
    std::uint64_t parts = 1;
    if (layout.OfBatch) {
        content.OfBatch = true;
        if (!header.Next(4)) {
            return "its header is cut short";
        }
        parts = header.Fields().U32();
        // Checked before the loop, so a wrong count cannot drive it: 65536 targets are still
        // accepted, 65537 are not.
        if (parts == 0 || parts > MaxRecordedTargets) {
            return "it names no target, or more than a batch can have";
        }
    }
    for (std::uint64_t k = 0; k < parts; ++k) {
        JournalContent part;
        // A batch's undo record names no marker: it is not a journal.
        if (auto problem = ParseTarget(header, part, layout, false, SavedBytesKind::UndoRecord)) {
            return problem;
        }
        // Compares identities rather than paths, since two different paths can lead to one file,
        // and two parts for it would each claim to hold its old state.
        const auto same = [&](const JournalContent& other) {
            return other.Target.Identity == part.Target.Identity;
        };
        if (std::ranges::any_of(content.Targets, same)) {
            return "it names one file twice";
        }
        content.Targets.push_back(std::move(part));
    }
    // Where the saved bytes start is known only now, as the tables before them vary in length.
    // They lie between the header's end and the end of the body, and are assigned to the targets
    // just parsed.
    return PlaceSavedBytes(content.Targets, header.At(), body);
}

}  // namespace

// The bytes to save are read from `targetFile` during this call, so it must still hold its old
// content.
std::unique_ptr<FileHandle> WriteImportRecord(FileSystem& files, const std::filesystem::path& path,
                                              const JournalTarget& target, FileHandle& targetFile,
                                              const std::vector<ByteRange>& ranges, const ImportOutcome& outcome,
                                              std::span<std::uint8_t> buffer, const StopRequest* stop) {
    LittleEndianWriter header;
    header.Bytes(UndoRecordFormat.Head);
    header.U32(ImportRecordVersion);
    PutTarget(header, target, ranges, &outcome, nullptr);
    return WriteSavedBytes(files, path, header.Out(), {{&targetFile, &ranges}}, UndoRecordFormat, buffer, stop);
}

std::unique_ptr<FileHandle> WriteRecordOfParts(FileSystem& files, const std::filesystem::path& path,
                                               const std::vector<RecordPart>& parts, std::span<std::uint8_t> buffer,
                                               const StopRequest* stop) {
    LittleEndianWriter header;
    header.Bytes(UndoRecordFormat.Head);
    header.U32(BatchRecordVersion);
    header.U32(static_cast<std::uint32_t>(parts.size()));
    // The sources follow the order of the targets in the header, which is what ties saved bytes to
    // their target when the record is read. They point into `parts`, which has to stay unchanged
    // until the write is done.
    std::vector<SavedSource> sources;
    for (const RecordPart& part : parts) {
        PutTarget(header, part.Target, part.Ranges, &part.Outcome, nullptr);
        sources.push_back({part.File, &part.Ranges});
    }
    return WriteSavedBytes(files, path, header.Out(), sources, UndoRecordFormat, buffer, stop);
}

UndoRecordContent ReadRecordOfParts(FileHandle& record, std::span<std::uint8_t> buffer, const ReadLimits& limits) {
    UndoRecordContent content;
    const std::optional<std::uint64_t> body =
        CheckedBody(record, buffer, SavedBytesKind::UndoRecord, limits, content.State, content.Problem);
    if (!body) {
        return content;
    }
    // A problem found here leaves State as CheckedBody set it, and Targets may already hold the
    // parts parsed before it. Callers therefore have to look at State before they use Targets.
    if (auto problem = ParseRecord(record, *body, content)) {
        content.Problem = std::move(*problem);
        return content;
    }
    content.State = JournalState::Complete;
    return content;
}

// Gives the number of targets the header claims, without checking the checksum. Anything too
// short, with another head, of an unknown version or of a single import counts as 1, so the
// caller's size limit is never zero; what is wrong with such a record is left to the full read.
std::uint64_t RecordedTargetCount(FileHandle& record) {
    std::array<std::uint8_t, MagicBytes + 8> head{};
    if (record.Size() < head.size()) {
        return 1;
    }
    record.ReadAt(0, head);
    // The fields are read in sequence, so the head and the version have to be taken before the
    // count: MagicBytes, then 4 bytes, then 4 more.
    LittleEndianReader fields(head);
    if (fields.Bytes(MagicBytes) != UndoRecordFormat.Head) {
        return 1;
    }
    const std::optional<SavedBytesLayout> layout = LayoutOf(UndoRecordFormat, fields.U32());
    if (!layout || !layout->OfBatch) {
        return 1;
    }
    // A count of 0 becomes 1 and one of 70000 becomes 65536. ParseRecord refuses both values
    // later; here they only have to give a usable limit.
    return std::clamp<std::uint64_t>(fields.U32(), 1, MaxRecordedTargets);
}

}  // namespace pellux
