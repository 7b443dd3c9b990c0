/*
 * Saves the bytes a write is about to replace, and puts them back if it has to be undone.
 * WriteJournal lays down a header, the saved bytes and a trailer holding the length and checksum
 * of all before it. ReadJournal goes the other way: it looks for the trailer, verifies the
 * checksum and only then parses the header into ranges with their places in the journal. RollBack
 * copies those ranges back and restores the old length. The header is built in Header and taken
 * apart in ParseHeader, so a change to the layout must be made in both.
 */
#include "engine/write/Journal.h"

#include "engine/write/ChunkedCopy.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>

namespace pellux {

namespace {

constexpr std::string_view HeadMagic = "PELLUXJ1";
constexpr std::string_view TrailMagic = "PELLUXJE";
constexpr std::uint32_t Version = 1;
// Written only when the target names a commit marker, whose path then follows the target's.
constexpr std::uint32_t VersionWithMarker = 2;
// The magic, the length of what precedes the trailer, and its XXH64.
constexpr std::size_t TrailerBytes = 8 + 8 + 8;
// A write step saves at most four ranges (region, length and the two pieces
// of the block around the region), a batch four per import; a journal
// claiming more than a batch of a quarter million imports is damaged.
constexpr std::uint64_t MaxRanges = std::uint64_t{1} << 20;
constexpr std::uint64_t MaxPathBytes = 1 << 16;

// Little-endian fields, built and read byte by byte.
class FieldWriter {
public:
    void Bytes(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void U32(std::uint32_t value) { Unsigned(value, 4); }
    void U64(std::uint64_t value) { Unsigned(value, 8); }
    [[nodiscard]] const std::vector<std::uint8_t>& Out() const noexcept { return out_; }

private:
    void Unsigned(std::uint64_t value, int bytes) {
        // The lowest byte goes first: 0x01020304 becomes 04 03 02 01, whatever the machine's byte
        // order.
        for (int i = 0; i < bytes; ++i) {
            out_.push_back(static_cast<std::uint8_t>(value >> (8U * static_cast<unsigned>(i))));
        }
    }
    std::vector<std::uint8_t> out_;
};

// Reads fields in order from bytes already in memory. The read methods check no bounds, so the
// caller must have made sure that the bytes are there.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> in) : in_(in) {}

    [[nodiscard]] bool Has(std::uint64_t bytes) const noexcept { return bytes <= in_.size() - at_; }
    [[nodiscard]] std::string_view Bytes(std::size_t bytes) {
        // The view points into the input and is valid only as long as that memory is.
        const std::string_view view(reinterpret_cast<const char*>(in_.data()) + at_, bytes);
        at_ += bytes;
        return view;
    }
    [[nodiscard]] std::uint32_t U32() { return static_cast<std::uint32_t>(Unsigned(4)); }
    [[nodiscard]] std::uint64_t U64() { return Unsigned(8); }
    [[nodiscard]] std::size_t At() const noexcept { return at_; }

private:
    std::uint64_t Unsigned(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= std::uint64_t{in_[at_++]} << (8U * static_cast<unsigned>(i));
        }
        return value;
    }
    std::span<const std::uint8_t> in_;
    std::size_t at_ = 0;
};

[[nodiscard]] std::vector<std::uint8_t> Header(const JournalTarget& target, const std::vector<ByteRange>& ranges) {
    FieldWriter header;
    header.Bytes(HeadMagic);
    header.U32(target.CommitMarker.empty() ? Version : VersionWithMarker);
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
    header.U64(target.OldLength);
    // The table holds only offsets and sizes in the target. Where the saved bytes lie in the
    // journal follows from the order of the entries, so SaveRanges must write them in this same
    // order.
    header.U64(ranges.size());
    for (const ByteRange& range : ranges) {
        header.U64(range.Offset);
        header.U64(range.Size);
    }
    return header.Out();
}

// Writes `bytes` at the end of the journal and adds them to the checksum.
class JournalWriter {
public:
    // The seed must be the one Checksum uses, or no journal would verify.
    explicit JournalWriter(FileHandle& journal) : journal_(journal) { XXH64_reset(&hash_, 0); }

    void Append(std::span<const std::uint8_t> bytes) {
        journal_.WriteAt(length_, bytes);
        XXH64_update(&hash_, bytes.data(), bytes.size());
        length_ += bytes.size();
    }

    // Returned and not appended, because the trailer must stay out of the length and checksum it
    // states.
    [[nodiscard]] std::vector<std::uint8_t> Trailer() const {
        FieldWriter trailer;
        trailer.Bytes(TrailMagic);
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

void SaveRanges(JournalWriter& writer, FileHandle& target, const std::vector<ByteRange>& ranges,
                std::span<std::uint8_t> buffer, const StopRequest* stop) {
    for (const ByteRange& range : ranges) {
        for (std::uint64_t done = 0; done < range.Size;) {
            StopIfRequested(stop);
            // A range of 10 bytes with a buffer of 4 is saved in pieces of 4, 4 and 2. The buffer
            // must not be empty, or the loop would never end.
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.Size - done));
            const std::span<std::uint8_t> chunk = buffer.first(size);
            target.ReadAt(range.Offset + done, chunk);
            writer.Append(chunk);
            done += size;
        }
    }
}

[[nodiscard]] JournalContent Damaged(std::string problem) {
    JournalContent content;
    content.State = JournalState::Damaged;
    content.Problem = std::move(problem);
    return content;
}

// The checksum of the journal's first `length` bytes.
[[nodiscard]] std::uint64_t Checksum(FileHandle& journal, std::uint64_t length, std::span<std::uint8_t> buffer) {
    // Goes through the buffer piece by piece, so memory use does not grow with the journal.
    XXH64_state_t hash{};
    XXH64_reset(&hash, 0);
    for (std::uint64_t done = 0; done < length;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        journal.ReadAt(done, buffer.first(size));
        XXH64_update(&hash, buffer.data(), size);
        done += size;
    }
    return XXH64_digest(&hash);
}

// Parses the header of a journal whose checksum held; `body` is its length
// without the trailer.
[[nodiscard]] JournalContent ParseHeader(FileHandle& journal, std::uint64_t body) {
    // The fixed part first, then the path and the range table it announces.
    std::array<std::uint8_t, 16> fixed{};
    // 16 bytes are the magic (8), the version (4) and the length of the target's path (4).
    if (body < fixed.size()) {
        return Damaged("too short for a journal");
    }
    journal.ReadAt(0, fixed);
    FieldReader head(fixed);
    if (head.Bytes(HeadMagic.size()) != HeadMagic) {
        return Damaged("not a journal of this program");
    }
    const std::uint32_t version = head.U32();
    if (version != Version && version != VersionWithMarker) {
        return Damaged("a journal version this program does not know");
    }
    JournalContent content;
    std::uint64_t at = fixed.size();
    // A path announced by its length just before `at`: the target's, then
    // in version 2 the commit marker's.
    const auto readPath = [&](std::uint64_t bytes, std::filesystem::path& into) {
        // Callers check the length against both the limit and the body first, so a damaged value
        // cannot cause a huge allocation.
        std::vector<std::uint8_t> text(static_cast<std::size_t>(bytes));
        journal.ReadAt(at, text);
        at += bytes;
        into = std::filesystem::path(std::u8string(text.begin(), text.end()));
    };
    const std::uint64_t pathBytes = head.U32();
    // The 4 extra bytes cover the marker's length, which version 2 reads next without another
    // check.
    if (pathBytes > MaxPathBytes || body < at + pathBytes + 4) {
        return Damaged("its header is cut short");
    }
    readPath(pathBytes, content.Target.Path);
    if (version == VersionWithMarker) {
        std::array<std::uint8_t, 4> markerLength{};
        journal.ReadAt(at, markerLength);
        at += markerLength.size();
        const std::uint64_t markerBytes = FieldReader(markerLength).U32();
        if (markerBytes > MaxPathBytes || body < at + markerBytes) {
            return Damaged("its header is cut short");
        }
        readPath(markerBytes, content.Target.CommitMarker);
    }
    // Four 64-bit numbers: device, index, old length and the count of ranges.
    if (body < at + 32) {
        return Damaged("its header is cut short");
    }
    std::array<std::uint8_t, 32> numbers{};
    journal.ReadAt(at, numbers);
    at += numbers.size();
    FieldReader fields(numbers);
    content.Target.Identity.Device = fields.U64();
    content.Target.Identity.Index = fields.U64();
    content.Target.OldLength = fields.U64();
    const std::uint64_t count = fields.U64();
    const std::uint64_t tableAt = at;
    // The count is limited first, which keeps 16 * count at 16 MiB or less, so the sum cannot
    // wrap.
    if (count > MaxRanges || body < tableAt + 16 * count) {
        return Damaged("its table of saved ranges is cut short");
    }
    std::vector<std::uint8_t> table(static_cast<std::size_t>(16 * count));
    journal.ReadAt(tableAt, table);
    FieldReader entries(table);
    // The saved bytes start right after the table. With the table at 200 and ranges of 100 and 50
    // bytes, they lie at 232 and 332, and the body must end at 382.
    std::uint64_t bytesAt = tableAt + table.size();
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t offset = entries.U64();
        const std::uint64_t size = entries.U64();
        // Written as subtractions, since offset + size could wrap with damaged values. `bytesAt`
        // never passes `body`, and the offset is tested before it is subtracted from the old
        // length.
        if (size > body - bytesAt || offset > content.Target.OldLength || size > content.Target.OldLength - offset) {
            return Damaged("a saved range does not fit the journal or the file");
        }
        content.Ranges.push_back({{offset, size}, bytesAt});
        bytesAt += size;
    }
    // Bytes left over would mean that the table and the saved bytes disagree, so nothing in the
    // journal is used.
    if (bytesAt != body) {
        return Damaged("its saved bytes do not add up to its length");
    }
    content.State = JournalState::Complete;
    return content;
}

}  // namespace

std::filesystem::path JournalPathFor(const std::filesystem::path& resolvedTarget) {
    std::filesystem::path journal = resolvedTarget;
    journal += std::string(JournalSuffix);
    return journal;
}

std::unique_ptr<FileHandle> WriteJournal(FileSystem& files, const std::filesystem::path& path,
                                         const JournalTarget& target, FileHandle& targetFile,
                                         const std::vector<ByteRange>& ranges, std::span<std::uint8_t> buffer,
                                         const StopRequest* stop) {
    // Outside the try block, so that a failed creation never removes a file that was already at
    // `path`.
    std::unique_ptr<FileHandle> journal = files.CreateNew(path);
    try {
        JournalWriter writer(*journal);
        writer.Append(Header(target, ranges));
        SaveRanges(writer, targetFile, ranges, buffer, stop);
        // The saved bytes are durable before the trailer that vouches for
        // them is written, so a trailer found after a power cut never stands
        // in front of bytes that did not reach the disk.
        journal->Sync();
        // Written directly at the end of the hashed bytes, past the writer, which would count it
        // into the checksum.
        journal->WriteAt(writer.Length(), writer.Trailer());
        journal->Sync();
        // Syncing the file does not make its name durable on POSIX systems; the folder needs its
        // own sync, or a power cut could lose the whole journal.
        files.SyncFolder(path.parent_path());
        return journal;
    } catch (...) {
        // The handle is closed before the removal, as Windows may refuse to remove an open file.
        journal.reset();
        try {
            files.Remove(path);
        } catch (const std::exception&) {
            // A partial journal left behind is harmless: the next run finds
            // it without a trailer and removes it.
        }
        // Passes on the original exception; a failed removal above does not replace it.
        throw;
    }
}

JournalContent ReadJournal(FileHandle& journal, std::span<std::uint8_t> buffer) {
    const std::uint64_t length = journal.Size();
    std::array<std::uint8_t, TrailerBytes> trailer{};
    // A shorter file would make the subtraction wrap. Its trailer stays all zeros and is not taken
    // for one.
    if (length >= TrailerBytes) {
        journal.ReadAt(length - TrailerBytes, trailer);
    }
    FieldReader tail(trailer);
    if (length < TrailerBytes || tail.Bytes(TrailMagic.size()) != TrailMagic) {
        // No trailer: the write step stopped before the journal was complete,
        // so before the target's first change. Only a file that starts as a
        // journal of ours (or is too short to tell) counts as one.
        std::array<std::uint8_t, HeadMagic.size()> head{};
        journal.ReadAt(0, head);
        // Only bytes the file really has are compared: for a length of 3, "PEL" decides.
        const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(length, head.size()));
        if (std::memcmp(head.data(), HeadMagic.data(), shown) != 0) {
            return Damaged("not a journal of this program");
        }
        JournalContent partial;
        partial.State = JournalState::Partial;
        return partial;
    }
    const std::uint64_t body = tail.U64();
    const std::uint64_t checksum = tail.U64();
    // The length is compared first, so the checksum never reads past the file on the word of a
    // damaged trailer. A journal of 124 bytes must state 100.
    if (body != length - TrailerBytes || Checksum(journal, body, buffer) != checksum) {
        return Damaged("its checksum does not match its content");
    }
    return ParseHeader(journal, body);
}

std::optional<std::string> RollBack(const JournalContent& journal, FileHandle& journalFile, FileHandle& target,
                                    std::span<std::uint8_t> buffer) {
    std::optional<std::string> firstFailure;
    // A failed step does not stop the ones after it, so as much as possible is restored. The first
    // reason is kept, and exceptions other than FileAccessError go on to the caller.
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
            // No stop request is passed on, so a rollback under way is not cut short by one.
            // Repeating it is harmless, as it writes the same bytes to the same places.
            CopyChunked(journalFile, range.JournalOffset, range.JournalOffset + range.InTarget.Size, target,
                        range.InTarget.Offset, range.InTarget.Size, false, buffer);
        });
    }
    // Cuts off what the write added past the old end, or lengthens a target that is now too short.
    // The saved ranges all lie inside the old length, so this removes none of them.
    attempt([&] {
        if (target.Size() != journal.Target.OldLength) {
            target.Resize(journal.Target.OldLength);
        }
    });
    // An empty result therefore means that all ranges, the length and the sync succeeded. After a
    // failure the sync is skipped, as the target is not fully restored anyway.
    if (!firstFailure) {
        attempt([&] { target.Sync(); });
    }
    return firstFailure;
}

}  // namespace pellux
