#include "engine/journal/Journal.h"

#include "engine/LittleEndian.h"
#include "engine/files/BufferedCopy.h"
#include "engine/journal/DurableFile.h"
#include "engine/journal/SaveRange.h"
#include "engine/journal/SavedBytes.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pellux {

namespace {

// What a journal of version 8 on is, in its kind field: the layout is the
// same for each but for what the kind adds (the marker's path of one of
// several targets, the cut length of an undo).
enum class JournalKind : std::uint32_t {
    Import = 1,
    BatchImport = 2,
    Undo = 3,
    BatchUndo = 4,
};

// Versions 4 to 6 are 1 to 3 with the birth; version 7, the journal of a
// batch's undo, came after the birth and is written with it only. Version 8
// is version 4 to 7's layout with the kind as a field: versions 1 to 7 said
// the kind by their number. Version 9 is version 8 with the post-image, and
// is written for one target; a batch's journals, whose marker decides, are
// written as version 8. Versions 1 to 7 are still read, for journals left by
// earlier builds.
constexpr std::uint32_t WrittenJournalVersion = 8;
constexpr std::uint32_t PostImageJournalVersion = 9;
constexpr std::array<SavedBytesLayout, 9> JournalLayouts{{
    {1, false, false, false},
    {2, true, false, false},
    {3, false, true, false},
    {4, false, false, true},
    {5, true, false, true},
    {6, false, true, true},
    {7, true, true, true},
    {WrittenJournalVersion, false, false, true, true},
    {PostImageJournalVersion, false, false, true, true, true},
}};
constexpr SavedBytesFormat JournalFormat{"PELLUXJ1", "PELLUXJE", JournalLayouts};
constexpr std::size_t TrailerBytes = MagicBytes + 8 + 8;
// One import saves at most four ranges (region, length and the two pieces of
// the block around the region), a batch four per import; a file claiming
// more than a batch of a quarter million imports is damaged.
constexpr std::uint64_t MaxRanges = std::uint64_t{1} << 20;
constexpr std::uint64_t MaxPathBytes = 1 << 16;
// The most a journal's header and trailer can take besides its saved bytes:
// magic, version and kind, two paths, identity and birth, lengths, the table of
// saved ranges, the post-image's length and table, the trailer.
constexpr std::uint64_t MaxOverheadBytes =
    20 + 2 * (4 + MaxPathBytes) + 48 + 24 + 8 + 16 * MaxRanges + 16 + 32 * MaxRanges + TrailerBytes;
// How much of each end of the target the untouched checksum covers.
constexpr std::uint64_t UntouchedEndBytes = std::uint64_t{64} << 10U;

[[nodiscard]] constexpr const SavedBytesFormat& FormatOf(SavedBytesKind kind) noexcept {
    return kind == SavedBytesKind::Journal ? JournalFormat : UndoRecordFormat;
}

}  // namespace

void PutTarget(LittleEndianWriter& header, const JournalTarget& target, const std::vector<ByteRange>& ranges,
               const ImportOutcome* outcome, const JournalBirth* born) {
    const auto putPath = [&](const std::filesystem::path& value) {
        const std::u8string path = value.u8string();
        header.U32(static_cast<std::uint32_t>(path.size()));
        header.Bytes(std::string_view(reinterpret_cast<const char*>(path.data()), path.size()));
    };
    putPath(target.Path);
    if (!target.CommitMarker.empty()) {
        putPath(target.CommitMarker);
    }
    header.U64(target.Identity.Device);
    header.U64(target.Identity.Index);
    if (born) {
        header.U32(static_cast<std::uint32_t>(born->Birth.From));
        header.U32(0);
        header.U64(born->Birth.High);
        header.U64(born->Birth.Low);
        header.U64(born->Untouched);
    }
    header.U64(target.OldLength);
    if (target.OfUndo) {
        header.U64(target.CutTo.value_or(target.OldLength));
    }
    header.U64(ranges.size());
    for (const ByteRange& range : ranges) {
        header.U64(range.Offset);
        header.U64(range.Size);
    }
    if (outcome) {
        header.U64(outcome->NewLength);
        header.U64(outcome->Written.size());
        for (const WrittenRange& written : outcome->Written) {
            header.U32(static_cast<std::uint32_t>(written.Part));
            header.U32(0);
            header.U64(written.Range.Offset);
            header.U64(written.Range.Size);
            header.U64(written.Checksum);
        }
    }
}

namespace {

// The header of a journal.
[[nodiscard]] std::vector<std::uint8_t> Header(const JournalTarget& target, const std::vector<ByteRange>& ranges,
                                               const ImportOutcome* outcome, const JournalBirth& born) {
    LittleEndianWriter header;
    header.Bytes(JournalFormat.Head);
    const bool ofBatch = !target.CommitMarker.empty();
    header.U32(outcome ? PostImageJournalVersion : WrittenJournalVersion);
    header.U32(static_cast<std::uint32_t>(ofBatch ? (target.OfUndo ? JournalKind::BatchUndo : JournalKind::BatchImport)
                                                  : (target.OfUndo ? JournalKind::Undo : JournalKind::Import)));
    PutTarget(header, target, ranges, outcome, &born);
    return header.Out();
}

// Writes `bytes` at the end of the journal and adds them to the checksum.
class JournalWriter {
public:
    explicit JournalWriter(FileHandle& journal) : journal_(journal) { XXH64_reset(&hash_, 0); }

    void Append(std::span<const std::uint8_t> bytes) {
        journal_.WriteAt(length_, bytes);
        XXH64_update(&hash_, bytes.data(), bytes.size());
        length_ += bytes.size();
    }

    [[nodiscard]] std::vector<std::uint8_t> Trailer(const SavedBytesFormat& format) const {
        LittleEndianWriter trailer;
        trailer.Bytes(format.Trail);
        trailer.U64(length_);
        trailer.U64(XXH64_digest(&hash_));
        return trailer.Out();
    }

    [[nodiscard]] std::uint64_t Length() const noexcept { return length_; }

private:
    FileHandle& journal_;
    XXH64_state_t hash_{};
    std::uint64_t length_ = 0;
};

void SaveRanges(JournalWriter& writer, FileHandle& journal, FileHandle& target, const std::vector<ByteRange>& ranges,
                std::span<std::uint8_t> buffer, const StopRequest* stop) {
    for (const ByteRange& range : ranges) {
        SaveRange(target, range, journal, writer.Length(), buffer, stop,
                  [&](std::span<const std::uint8_t> bytes) { writer.Append(bytes); });
    }
}

// Reads the table of written ranges of an undo record or a journal's
// post-image (whose ranges may be put back by an undo: `lastPart`) into
// `outcome`; returns what is wrong with it, if anything.
[[nodiscard]] std::optional<std::string> ParseOutcome(HeaderReader& header, ImportOutcome& outcome,
                                                      WrittenPart lastPart) {
    if (!header.Next(16)) {
        return "its table of written ranges is cut short";
    }
    outcome.NewLength = header.Fields().U64();
    const std::uint64_t count = header.Fields().U64();
    if (count > MaxRanges || !header.Next(32 * count)) {
        return "its table of written ranges is cut short";
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        WrittenRange written;
        const std::uint32_t part = header.Fields().U32();
        static_cast<void>(header.Fields().U32());
        written.Range.Offset = header.Fields().U64();
        written.Range.Size = header.Fields().U64();
        written.Checksum = header.Fields().U64();
        if (part < 1 || part > static_cast<std::uint32_t>(lastPart) || written.Range.Offset > outcome.NewLength ||
            written.Range.Size > outcome.NewLength - written.Range.Offset) {
            return "a written range does not fit the file";
        }
        written.Part = static_cast<WrittenPart>(part);
        outcome.Written.push_back(written);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseTarget(HeaderReader& header, JournalContent& content, const SavedBytesLayout& layout,
                                       bool withMarker, SavedBytesKind kind) {
    // A path, announced by its length: the target's, then in a batch's
    // journal the commit marker's.
    const auto readPath = [&](std::uint64_t bytes, std::filesystem::path& into) {
        if (bytes > MaxPathBytes || !header.Next(bytes)) {
            return false;
        }
        const std::string_view text = header.Fields().Bytes(static_cast<std::size_t>(bytes));
        into = std::filesystem::path(std::u8string(text.begin(), text.end()));
        return true;
    };
    if (!header.Next(4) || !readPath(header.Fields().U32(), content.Target.Path) ||
        (withMarker && !(header.Next(4) && readPath(header.Fields().U32(), content.Target.CommitMarker))) ||
        !header.Next(16)) {
        return "its header is cut short";
    }
    content.Target.Identity.Device = header.Fields().U64();
    content.Target.Identity.Index = header.Fields().U64();
    if (layout.Born) {
        if (!header.Next(32)) {
            return "its header is cut short";
        }
        const std::uint32_t source = header.Fields().U32();
        static_cast<void>(header.Fields().U32());
        if (source > static_cast<std::uint32_t>(FileBirth::Source::FileId)) {
            return "a version of a journal this program does not know";
        }
        JournalBirth& birth = content.Born.emplace();
        birth.Birth.From = static_cast<FileBirth::Source>(source);
        birth.Birth.High = header.Fields().U64();
        birth.Birth.Low = header.Fields().U64();
        birth.Untouched = header.Fields().U64();
    }
    const bool ofUndo = layout.OfUndo;
    if (!header.Next(ofUndo ? 24 : 16)) {
        return "its header is cut short";
    }
    LittleEndianReader& fields = header.Fields();
    content.Target.OldLength = fields.U64();
    if (ofUndo) {
        content.Target.OfUndo = true;
        const std::uint64_t cutTo = fields.U64();
        if (cutTo > content.Target.OldLength) {
            return "its cut lengthens the file";
        }
        if (cutTo < content.Target.OldLength) {
            content.Target.CutTo = cutTo;
        }
    }
    const std::uint64_t count = fields.U64();
    if (count > MaxRanges || !header.Next(16 * count)) {
        return "its table of saved ranges is cut short";
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t offset = header.Fields().U64();
        const std::uint64_t size = header.Fields().U64();
        if (offset > content.Target.OldLength || size > content.Target.OldLength - offset) {
            return "a saved range does not fit the file";
        }
        content.Ranges.push_back({{offset, size}, 0});
    }
    if (kind == SavedBytesKind::UndoRecord) {
        return ParseOutcome(header, content.Outcome, WrittenPart::StoredLength);
    }
    if (layout.PostImage) {
        content.PostImage = true;
        return ParseOutcome(header, content.Outcome, WrittenPart::PutBack);
    }
    return std::nullopt;
}

std::optional<std::string> PlaceSavedBytes(std::span<JournalContent> parts, std::uint64_t bytesAt, std::uint64_t body) {
    for (JournalContent& part : parts) {
        for (SavedRange& range : part.Ranges) {
            if (range.InTarget.Size > body - bytesAt) {
                return "a saved range does not fit the file";
            }
            range.JournalOffset = bytesAt;
            bytesAt += range.InTarget.Size;
        }
        part.State = JournalState::Complete;
    }
    if (bytesAt != body) {
        return "its saved bytes do not add up to its length";
    }
    return std::nullopt;
}

std::optional<SavedBytesLayout> LayoutOf(const SavedBytesFormat& format, std::uint32_t version) noexcept {
    const auto layout =
        std::ranges::find_if(format.Layouts, [&](const SavedBytesLayout& known) { return known.Version == version; });
    if (layout == format.Layouts.end()) {
        return std::nullopt;
    }
    return *layout;
}

std::variant<SavedBytesLayout, std::string> ReadHead(HeaderReader& header, const SavedBytesFormat& format,
                                                     std::string_view what) {
    if (!header.Next(MagicBytes + 4)) {
        return "too short for " + std::string(what);
    }
    if (header.Fields().Bytes(MagicBytes) != format.Head) {
        return "not " + std::string(what) + " of this program";
    }
    const std::optional<SavedBytesLayout> layout = LayoutOf(format, header.Fields().U32());
    if (!layout) {
        return "a version of " + std::string(what) + " this program does not know";
    }
    return *layout;
}

namespace {

// Reads the header of a journal (or, by `kind`, of one import's undo record)
// whose checksum held, `body` being its length without the trailer, into
// `content`; returns what is wrong with it, if anything.
[[nodiscard]] std::optional<std::string> ParseHeader(FileHandle& file, std::uint64_t body, SavedBytesKind kind,
                                                     JournalContent& content) {
    HeaderReader header(file, body);
    const std::string_view what = kind == SavedBytesKind::Journal ? "a journal" : "an undo record";
    std::variant<SavedBytesLayout, std::string> head = ReadHead(header, FormatOf(kind), what);
    if (auto* problem = std::get_if<std::string>(&head)) {
        return std::move(*problem);
    }
    SavedBytesLayout layout = std::get<SavedBytesLayout>(head);
    if (layout.KindField) {
        if (!header.Next(4)) {
            return "its header is cut short";
        }
        const std::uint32_t field = header.Fields().U32();
        if (field < static_cast<std::uint32_t>(JournalKind::Import) ||
            field > static_cast<std::uint32_t>(JournalKind::BatchUndo)) {
            return "a kind of " + std::string(what) + " this program does not know";
        }
        const auto known = static_cast<JournalKind>(field);
        layout.OfBatch = known == JournalKind::BatchImport || known == JournalKind::BatchUndo;
        layout.OfUndo = known == JournalKind::Undo || known == JournalKind::BatchUndo;
        // One of several targets has no post-image: its marker decides.
        if (layout.OfBatch && layout.PostImage) {
            return "a kind of " + std::string(what) + " this program does not know";
        }
    }
    if (kind == SavedBytesKind::UndoRecord && layout.OfBatch) {
        // A batch's record read as one import's: a kind it cannot apply.
        return "the undo record of a batch, not of one import";
    }
    if (auto problem = ParseTarget(header, content, layout, layout.OfBatch, kind)) {
        return problem;
    }
    return PlaceSavedBytes(std::span(&content, 1), header.At(), body);
}

}  // namespace

std::optional<std::uint64_t> CheckedBody(FileHandle& file, std::span<std::uint8_t> buffer, SavedBytesKind kind,
                                         const ReadLimits& limits, JournalState& state, std::string& problem) {
    const SavedBytesFormat& format = FormatOf(kind);
    const std::uint64_t length = file.Size();
    state = JournalState::Damaged;
    if (limits.MaxSavedBytes && length > MaxOverheadBytes && length - MaxOverheadBytes > *limits.MaxSavedBytes) {
        problem = "at " + std::to_string(length) + " bytes it is larger than any journal of this file can be";
        return std::nullopt;
    }
    std::array<std::uint8_t, TrailerBytes> trailer{};
    if (length >= TrailerBytes) {
        file.ReadAt(length - TrailerBytes, trailer);
    }
    LittleEndianReader tail(trailer);
    const bool trailed = length >= TrailerBytes && tail.Bytes(MagicBytes) == format.Trail;
    const std::uint64_t body = trailed ? tail.U64() : 0;
    const std::uint64_t checksum = trailed ? tail.U64() : 0;
    const bool checksOut =
        trailed && body == length - TrailerBytes && ChecksumOf(file, {0, body}, buffer, limits.Stop) == checksum;
    if (!checksOut && kind == SavedBytesKind::Journal) {
        // No trailer, or one that does not vouch for what precedes it: the
        // write stopped before the journal was complete. Its header, saved
        // bytes and trailer reach the disk by one sync, in any order and any
        // part of them before it, and the target's first byte changes only
        // once that sync (and its folder's) returned; the writer holds the
        // target's lock throughout, as the reader does now. So a journal
        // that does not check out never vouched for a change: the target
        // holds what it held before that run, every byte the journal saved
        // included. Whichever of its writes reached the disk before a power
        // cut, it is unfinished and removing it loses nothing. Who left it
        // was checked before it was read (LeftFile.h).
        state = JournalState::Partial;
        return std::nullopt;
    }
    if (!trailed) {
        // An undo record is the user's input: only a file that starts as a
        // record of ours (or is too short to tell) counts as one unfinished.
        std::array<std::uint8_t, MagicBytes> head{};
        const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(length, head.size()));
        file.ReadAt(0, std::span(head).first(shown));
        if (std::memcmp(head.data(), format.Head.data(), shown) != 0) {
            problem = "not an undo record of this program";
        } else {
            state = JournalState::Partial;
        }
        return std::nullopt;
    }
    if (!checksOut) {
        // A record someone handed us whose bytes changed since it was made.
        problem = "its checksum does not match its content";
        return std::nullopt;
    }
    return body;
}

std::unique_ptr<FileHandle> WriteSavedBytes(FileSystem& files, const std::filesystem::path& path,
                                            const std::vector<std::uint8_t>& header,
                                            const std::vector<SavedSource>& sources, const SavedBytesFormat& format,
                                            std::span<std::uint8_t> buffer, const StopRequest* stop) {
    // A partial journal left behind is harmless: the next run finds it
    // without a trailer and removes it.
    return CreateDurableFile(files, path, [&](FileHandle& journal) {
        JournalWriter writer(journal);
        writer.Append(header);
        for (const SavedSource& source : sources) {
            SaveRanges(writer, journal, *source.File, *source.Ranges, buffer, stop);
        }
        // One sync makes it all durable (CreateDurableFile): a trailer that
        // reached the disk before some byte it vouches for does not check out,
        // and the file reads as unfinished.
        journal.WriteAt(writer.Length(), writer.Trailer(format));
    });
}

std::filesystem::path JournalPathFor(const std::filesystem::path& resolvedTarget) {
    std::filesystem::path journal = resolvedTarget;
    journal += std::string(JournalSuffix);
    return journal;
}

std::unique_ptr<FileHandle> WriteJournal(FileSystem& files, const std::filesystem::path& path,
                                         const JournalTarget& target, FileHandle& targetFile,
                                         const std::vector<ByteRange>& ranges, std::span<std::uint8_t> buffer,
                                         const StopRequest* stop, const ImportOutcome* postImage) {
    const JournalBirth born{
        targetFile.Origin().Birth,
        UntouchedChecksum(targetFile, target.CutTo.value_or(target.OldLength), ranges, buffer, stop)};
    return WriteSavedBytes(files, path, Header(target, ranges, postImage, born), {{&targetFile, &ranges}},
                           JournalFormat, buffer, stop);
}

JournalContent ReadJournal(FileHandle& journal, std::span<std::uint8_t> buffer, SavedBytesKind kind,
                           const ReadLimits& limits) {
    JournalContent content;
    const std::optional<std::uint64_t> body =
        CheckedBody(journal, buffer, kind, limits, content.State, content.Problem);
    if (!body) {
        return content;
    }
    JournalContent parsed;
    if (auto problem = ParseHeader(journal, *body, kind, parsed)) {
        content.Problem = std::move(*problem);
        return content;
    }
    return parsed;
}

std::uint64_t ChecksumOf(FileHandle& file, ByteRange range, std::span<std::uint8_t> buffer, const StopRequest* stop,
                         RangeHash hash) {
    XXH64_state_t xxh64{};
    XXH3_state_t xxh3{};
    XXH64_reset(&xxh64, 0);
    XXH3_64bits_reset(&xxh3);
    for (std::uint64_t done = 0; done < range.Size;) {
        StopIfRequested(stop);
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.Size - done));
        file.ReadAt(range.Offset + done, buffer.first(size));
        if (hash == RangeHash::Xxh3) {
            XXH3_64bits_update(&xxh3, buffer.data(), size);
        } else {
            XXH64_update(&xxh64, buffer.data(), size);
        }
        done += size;
    }
    return hash == RangeHash::Xxh3 ? XXH3_64bits_digest(&xxh3) : XXH64_digest(&xxh64);
}

bool WriteFinished(const JournalContent& journal, FileHandle& target, std::span<std::uint8_t> buffer,
                   const StopRequest* stop) {
    if (!journal.PostImage || target.Size() != journal.Outcome.NewLength) {
        return false;
    }
    return std::ranges::all_of(journal.Outcome.Written, [&](const WrittenRange& written) {
        return ChecksumOf(target, written.Range, buffer, stop, RangeHash::Xxh3) == written.Checksum;
    });
}

std::uint64_t UntouchedChecksum(FileHandle& target, std::uint64_t kept, const std::vector<ByteRange>& saved,
                                std::span<std::uint8_t> buffer, const StopRequest* stop) {
    const std::uint64_t head = std::min(kept, UntouchedEndBytes);
    const std::uint64_t tail = std::max(head, kept - std::min(kept, UntouchedEndBytes));
    const std::vector<ByteRange> written = MergeRanges(saved);
    XXH64_state_t hash{};
    XXH64_reset(&hash, 0);
    const auto mix = [&](ByteRange piece) {
        LittleEndianWriter part;
        part.U64(ChecksumOf(target, piece, buffer, stop));
        XXH64_update(&hash, part.Out().data(), part.Out().size());
    };
    // Each piece of the two ends that no saved range covers, in order.
    const auto add = [&](ByteRange piece) {
        for (const ByteRange& range : written) {
            if (range.Offset >= piece.End()) {
                break;
            }
            if (range.End() > piece.Offset) {
                if (range.Offset > piece.Offset) {
                    mix({piece.Offset, range.Offset - piece.Offset});
                }
                const std::uint64_t end = std::min(range.End(), piece.End());
                piece = {end, piece.End() - end};
            }
        }
        if (piece.Size > 0) {
            mix(piece);
        }
    };
    add({0, head});
    add({tail, kept - tail});
    return XXH64_digest(&hash);
}

std::optional<std::string> MadeForAnotherFile(const JournalContent& journal, FileHandle& target,
                                              std::span<std::uint8_t> buffer, const StopRequest* stop) {
    const JournalTarget& made = journal.Target;
    const std::uint64_t kept = made.CutTo.value_or(made.OldLength);
    if (target.Identity() != made.Identity) {
        return "its device and file number are another file's";
    }
    // An import only ever lengthens its target, and its rollback too, until
    // the last cut back to the old length; an undo cuts no further than its
    // cut length.
    if (target.Size() < kept) {
        return "the file is shorter than the journal's file ever was since it was made";
    }
    if (!journal.Born) {
        return std::nullopt;  // an older journal: the identity is all it has
    }
    const FileBirth& born = journal.Born->Birth;
    const FileBirth birth = target.Origin().Birth;
    if (born.From != FileBirth::Source::None && birth.From == born.From && birth != born) {
        return "the file was created after the journal's file";
    }
    std::vector<ByteRange> saved;
    saved.reserve(journal.Ranges.size());
    for (const SavedRange& range : journal.Ranges) {
        saved.push_back(range.InTarget);
    }
    if (UntouchedChecksum(target, kept, saved, buffer, stop) != journal.Born->Untouched) {
        return "the file's bytes that the import left alone are not the journal's file's";
    }
    return std::nullopt;
}

std::uint64_t SavedByteCount(const JournalContent& journal) noexcept {
    std::uint64_t bytes = 0;
    for (const SavedRange& saved : journal.Ranges) {
        bytes += saved.InTarget.Size;
    }
    return bytes;
}

bool CutWasMade(const JournalContent& journal, FileHandle& target) {
    return journal.Target.CutTo && target.Size() == *journal.Target.CutTo;
}

std::optional<std::string> RollBack(const JournalContent& journal, FileHandle& journalFile, FileHandle& target,
                                    std::span<std::uint8_t> buffer) {
    std::optional<std::string> firstFailure;
    const auto attempt = [&](const auto& step) {
        try {
            step();
        } catch (const FileAccessError& error) {
            if (!firstFailure) {
                firstFailure = error.Reason;
            }
        }
    };
    for (const SavedRange& range : journal.Ranges) {
        attempt([&] {
            CopyChunked(journalFile, range.JournalOffset, range.JournalOffset + range.InTarget.Size, target,
                        range.InTarget.Offset, range.InTarget.Size, false, buffer);
        });
    }
    attempt([&] {
        if (target.Size() != journal.Target.OldLength) {
            target.Resize(journal.Target.OldLength);
        }
    });
    if (!firstFailure) {
        attempt([&] { target.Sync(); });
    }
    return firstFailure;
}

}  // namespace pellux
