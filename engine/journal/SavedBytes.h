#pragma once

#include "engine/ByteRange.h"
#include "engine/LittleEndian.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/Journal.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellux {

// The layout pieces that a journal and an undo record share (Journal.h): the
// fields of one target, the trailer and its checksum, the table of written
// ranges. The undo record's own parts are in engine/undo/UndoRecordFormat.h.

// What a version of a file holds besides the fields every version has.
struct SavedBytesLayout {
    std::uint32_t Version = 1;
    // One of a batch's journals (with its commit marker's path), or a batch's
    // undo record (a part per target; the marker is the batch's, not a
    // file's).
    bool OfBatch = false;
    bool OfUndo = false;  // an undo's journal, with its cut length
    bool Born = false;    // with the target's birth and untouched checksum
    // The version says the layout alone; which of the kinds above the file
    // is, is a field of its own (JournalKind) right after the version.
    bool KindField = false;
    // With what the write leaves in its target (a journal of one target).
    bool PostImage = false;
};

// The magic texts and versions of a kind of file.
struct SavedBytesFormat {
    std::string_view Head;
    std::string_view Trail;
    std::span<const SavedBytesLayout> Layouts;
};

inline constexpr std::size_t MagicBytes = 8;

// An undo record: one import's (version 1, which the journal's reader reads
// too, as the journal of an import kept after it) or a batch's (version 2).
inline constexpr std::array<SavedBytesLayout, 2> UndoRecordLayouts{{
    {1, false, false, false},
    {2, true, false, false},
}};
inline constexpr SavedBytesFormat UndoRecordFormat{"PELLUXU1", "PELLUXUE", UndoRecordLayouts};

// The layout of a version; nothing for one this program does not know.
[[nodiscard]] std::optional<SavedBytesLayout> LayoutOf(const SavedBytesFormat& format, std::uint32_t version) noexcept;

// Everything a file says of one target, from its path to the table of
// written ranges (`outcome`: an undo record's, or a journal's post-image);
// `born` holds the target's birth and untouched checksum, for a journal (an
// undo record has neither).
void PutTarget(LittleEndianWriter& header, const JournalTarget& target, const std::vector<ByteRange>& ranges,
               const ImportOutcome* outcome, const JournalBirth* born);

// The bytes of `ranges` of each part's target, in order, appended to the
// file being written.
struct SavedSource {
    FileHandle* File = nullptr;
    const std::vector<ByteRange>* Ranges = nullptr;
};

// Creates the file at `path` (refused when one exists) with `header`, the
// saved bytes of `sources` and the trailer of `format`, and makes it and its
// folder durable. On any failure the partial file is removed (best effort)
// and the exception goes on.
[[nodiscard]] std::unique_ptr<FileHandle> WriteSavedBytes(FileSystem& files, const std::filesystem::path& path,
                                                          const std::vector<std::uint8_t>& header,
                                                          const std::vector<SavedSource>& sources,
                                                          const SavedBytesFormat& format,
                                                          std::span<std::uint8_t> buffer, const StopRequest* stop);

// Reads a file's header front to back, each part only once the part before
// says how long it is and the body is long enough to hold it.
class HeaderReader {
public:
    HeaderReader(FileHandle& file, std::uint64_t body) : file_(file), body_(body) {}

    // The next `bytes` bytes; false (and nothing read) when the body ends first.
    [[nodiscard]] bool Next(std::uint64_t bytes) {
        if (bytes > body_ - at_) {
            return false;
        }
        part_.resize(static_cast<std::size_t>(bytes));
        file_.ReadAt(at_, part_);
        at_ += bytes;
        fields_ = LittleEndianReader(part_);
        return true;
    }
    [[nodiscard]] LittleEndianReader& Fields() noexcept { return fields_; }
    [[nodiscard]] std::uint64_t At() const noexcept { return at_; }

private:
    FileHandle& file_;
    std::uint64_t body_;
    std::uint64_t at_ = 0;
    std::vector<std::uint8_t> part_;
    LittleEndianReader fields_{part_};
};

// Reads the magic and the version of `format` (a file `what` is: "a journal",
// "an undo record"); the version's layout, or what is wrong.
[[nodiscard]] std::variant<SavedBytesLayout, std::string> ReadHead(HeaderReader& header, const SavedBytesFormat& format,
                                                                   std::string_view what);

// Reads one target's part of a header (see PutTarget) into `content`, its
// saved ranges without their place in the file yet; returns what is wrong
// with it, if anything.
[[nodiscard]] std::optional<std::string> ParseTarget(HeaderReader& header, JournalContent& content,
                                                     const SavedBytesLayout& layout, bool withMarker,
                                                     SavedBytesKind kind);

// Places the saved bytes of each part, in order, from where the header
// ends; they must fill the body exactly.
[[nodiscard]] std::optional<std::string> PlaceSavedBytes(std::span<JournalContent> parts, std::uint64_t bytesAt,
                                                         std::uint64_t body);

// Checks the trailer of a file of saved bytes of `kind` and the checksum it
// gives; the length of the body it vouches for, to be parsed. Otherwise sets
// `state` (Partial, or Damaged with `problem`). `state` is Damaged whenever
// it returns.
[[nodiscard]] std::optional<std::uint64_t> CheckedBody(FileHandle& file, std::span<std::uint8_t> buffer,
                                                       SavedBytesKind kind, const ReadLimits& limits,
                                                       JournalState& state, std::string& problem);

}  // namespace pellux
