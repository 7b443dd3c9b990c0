// The undo record reader on records held in memory. --undo writes what a
// record says where it says, so whatever the reader accepts must describe an
// import this program could have made.
//
// Input: one byte M, then the record. With bit 0 of M set, the rest is the
// record's body and the trailer that vouches for it (magic, length, XXH64) is
// appended here, so that the fuzzer reaches the header's checks instead of
// failing the checksum; otherwise the rest is the whole record as it stands.
// Checked: the reader never reads past the record's end, never crashes, and
// accepts only a record whose lengths fit 32-bit positions (the old not
// above the new), which names the block, the raw region and the stored
// length once each, and whose saved ranges are sorted, apart, inside the old
// length, inside the written ranges and inside the record itself.
#include "engine/ByteRange.h"
#include "engine/undo/ReadUndoRecord.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryFileSystem.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using pellux::fuzz::Check;
using Bytes = std::vector<std::uint8_t>;

void AppendU64(Bytes& bytes, std::uint64_t value) {
    for (unsigned i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8U * i)));
    }
}

[[nodiscard]] Bytes WithTrailer(Bytes body) {
    const std::uint64_t length = body.size();
    const std::uint64_t checksum = XXH64(body.data(), body.size(), 0);
    for (const char c : std::string("PELLUXUE")) {
        body.push_back(static_cast<std::uint8_t>(c));
    }
    AppendU64(body, length);
    AppendU64(body, checksum);
    return body;
}

void CheckAccepted(const pellux::JournalContent& record, bool ofBatch, std::uint64_t recordSize) {
    using pellux::MaxRecordedLength;
    Check(record.State == pellux::JournalState::Complete, "an accepted record that is not complete");
    Check(record.Target.OldLength <= MaxRecordedLength && record.Outcome.NewLength <= MaxRecordedLength,
          "a length past 32-bit positions");
    Check(record.Target.OldLength <= record.Outcome.NewLength, "an import that shortened the file");
    std::array<int, 4> parts{};
    std::vector<pellux::ByteRange> written;
    for (const pellux::WrittenRange& range : record.Outcome.Written) {
        const auto part = static_cast<std::uint32_t>(range.Part);
        Check(part >= 1 && part <= 3, "a written range of no part");
        ++parts.at(part);
        Check(range.Range.Offset <= record.Outcome.NewLength &&
                  range.Range.Size <= record.Outcome.NewLength - range.Range.Offset,
              "a written range past the new length");
        written.push_back(range.Range);
    }
    // Each import into a target writes its three parts once.
    Check(ofBatch ? parts[1] >= 1 && parts[2] == parts[1] && parts[3] == parts[1]
                  : parts[1] == 1 && parts[2] == 1 && parts[3] == 1,
          "a part missing or named twice");
    written = pellux::MergeRanges(std::move(written));
    std::uint64_t end = 0;
    for (const pellux::SavedRange& saved : record.Ranges) {
        const pellux::ByteRange range = saved.InTarget;
        Check(range.Offset >= end, "saved ranges overlapping or out of order");
        Check(range.End() <= record.Target.OldLength, "a saved range past the old length");
        Check(range.Size == 0 ||
                  std::any_of(written.begin(), written.end(),
                              [&](pellux::ByteRange w) { return w.Offset <= range.Offset && range.End() <= w.End(); }),
              "a saved range the import did not write");
        Check(saved.JournalOffset <= recordSize && range.Size <= recordSize - saved.JournalOffset,
              "saved bytes past the record's end");
        end = range.End();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Bytes record(data + 1, data + size);
    if ((data[0] & 1U) != 0) {
        record = WithTrailer(std::move(record));
    }
    const std::uint64_t recordSize = record.size();
    pellux::test::MemoryFileSystem files;
    files.Put("r", std::move(record));
    files.Watch = [](const pellux::test::MemoryFileSystem::Step&) {
        Check(false, "reading a record changed a file");
    };
    const std::unique_ptr<pellux::FileHandle> file = files.OpenRead("r");
    std::array<std::uint8_t, 4096> buffer{};
    const auto read = pellux::ReadUndoRecord(*file, buffer);
    if (const auto* problem = std::get_if<std::string>(&read)) {
        Check(!problem->empty(), "a refusal without a reason");
        return 0;
    }
    const auto& accepted = std::get<pellux::UndoRecordContent>(read);
    Check(accepted.State == pellux::JournalState::Complete && !accepted.Targets.empty() &&
              (accepted.OfBatch || accepted.Targets.size() == 1),
          "an accepted record without its targets");
    for (const pellux::JournalContent& target : accepted.Targets) {
        CheckAccepted(target, accepted.OfBatch, recordSize);
    }
    return 0;
}
