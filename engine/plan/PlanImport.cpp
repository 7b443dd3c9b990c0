/*
 * Works out an import in memory and returns either the finished plan or the first refusal met. The
 * block comes from the source and the stored length from the target; the identifier is replaced in
 * the block, and the matches found then guide the rebasing of its pointers. The raw region's place
 * and size follow from the first pointer, the old stored length and the relocation delta. Last
 * comes the check for disk room, which needs all of these.
 */
#include "engine/plan/PlanImport.h"

#include "engine/block/RewriteIdentifier.h"
#include "engine/block/StoredLength.h"
#include "engine/fields/HexReading.h"
#include "engine/fields/ImportJob.h"
#include "engine/plan/PlannedWrites.h"

#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace pellux {

namespace {

// Names a 4-byte field by its first and last byte: 20 gives "block bytes 20 to 23".
[[nodiscard]] std::string BlockBytes(std::size_t first) {
    return "block bytes " + std::to_string(first) + " to " + std::to_string(first + 3);
}

[[nodiscard]] std::string IdentifierText(const IdentifierPairs& pairs) {
    return pairs[0] + pairs[1] + pairs[2] + pairs[3];
}

// How ident1 is written so that it cannot be what the user meant.
[[nodiscard]] IdentifierSlip SlipOf(const IdentifierPairs& pairs) {
    // Tested before pair 4, so an identifier with both slips is reported for its prefix.
    if (StartsWithHexPrefix(IdentifierText(pairs))) {
        return IdentifierSlip::HexPrefix;
    }
    return ByteRenderedAs(pairs[3]) ? IdentifierSlip::None : IdentifierSlip::Pair4NotUpperHex;
}

// 0x890CFDED reads as the bytes 00 89 0C FD, which a block may well hold;
// what is then refused is best explained by the prefix.
[[nodiscard]] ImportError WithPrefixHint(ImportError error, const IdentifierPairs& ident1) {
    const IdentifierSlip slip = SlipOf(ident1);
    // A slip in pair 4 adds no hint here; NoPointerPairCause hands it to NoOccurrenceError
    // instead.
    return slip == IdentifierSlip::HexPrefix ? WithSlipHint(std::move(error), slip) : error;
}

// Why the block holds no pointer pair, by the slip most likely behind it: a
// block past the source's end, an identifier written so that it cannot
// match, or occurrences that do not lie 8 bytes apart.
[[nodiscard]] ImportError NoPointerPairCause(const ImportJob& job, const ImportPlan& plan, const MatchTable& matches) {
    const Position first = job.Offset1;
    const Position last = job.Offset1 + static_cast<Position>(plan.Block.size()) - 1;
    // Holds when even the block's first byte lies past the source's end. A block that starts
    // inside the source and runs over its end goes on to the causes below.
    if (ToOffset(first) >= plan.SourceLength) {
        return BlockPastSourceEndError(DescribeFile("File1", job.File1), first, last, plan.SourceLength);
    }
    if (matches.Count > 0) {
        return WithPrefixHint(NoPointerPairError(std::span(matches.Entries.data(), matches.Count)), job.ident1);
    }
    return NoOccurrenceError(IdentifierText(job.ident1), SlipOf(job.ident1), first, last);
}

// A missing FirstPointer is no error here: PlanImport looks for it afterwards and explains it
// through NoPointerPairCause.
[[nodiscard]] std::optional<ImportError> CheckRelocation(const Relocation& relocation) {
    switch (relocation.Stop) {
        case RelocationStop::FieldPastBlockEnd:
            return OutOfRangeError("Size1", "the pointer field after the ident1 pair ending at block byte " +
                                                std::to_string(relocation.StopEntry) + " reaches past the block's end");
        case RelocationStop::PositionOutOfRange:
            return OutOfRangeError("", "the pointer field after the ident1 pair ending at block byte " +
                                           std::to_string(relocation.StopEntry) +
                                           " would be rebased to no position in File2 (not 1 to 2147483647)");
        case RelocationStop::None:
            break;
    }
    // Positions count from 1, so 0 and negative values cannot say where the raw region starts.
    if (relocation.FirstPointer && *relocation.FirstPointer <= 0) {
        return OutOfRangeError("", "the first pointer field (" + BlockBytes(relocation.Pointers.front().FieldIndex) +
                                       ") holds " + std::to_string(*relocation.FirstPointer) +
                                       ", which is no position in File1");
    }
    return std::nullopt;
}

// Reads the block from the source and the stored length from the target,
// through the open files.
[[nodiscard]] std::optional<ImportError> ReadFromFiles(const ImportJob& job, FileHandle& source, FileHandle& target,
                                                       ImportPlan& plan) {
    // These two follow the file being worked on, so that the single catch below names the right
    // one. They must change before the first call on the target.
    std::string_view field = "File1";
    const std::filesystem::path* path = &job.File1;
    try {
        plan.SourceLength = source.Size();
        plan.SourceIdentity = source.Identity();
        if (plan.SourceLength == 0) {
            return EmptyFileError(DescribeFile("File1", job.File1));
        }
        try {
            // The block holds one byte more than Size1 says: a Size1 of 99 reads 100 bytes.
            // Running out of memory becomes a refusal on the field instead of an exception.
            plan.Block.resize(static_cast<std::size_t>(job.Size1) + 1);
        } catch (const std::bad_alloc&) {
            return NoMemoryError(
                "Size1", "a block of " + std::to_string(job.Size1 + std::int64_t{1}) + " bytes does not fit in memory");
        }
        source.ReadAt(ToOffset(job.Offset1), plan.Block);
        field = "File2";
        path = &job.File2;
        plan.TargetLength = target.Size();
        plan.TargetIdentity = target.Identity();
        if (plan.TargetLength == 0) {
            return EmptyFileError(DescribeFile("File2", job.File2));
        }
        plan.OldStoredLength = StoredLength(target);
        // Compares the handles' addresses, not the paths, so a caller with one file must pass the
        // same handle twice.
        plan.SameFile = &source == &target;
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(DescribeFile(field, *path), error);
    }
    return std::nullopt;
}

}  // namespace

// SourceFile gives the target's own handle when both are one file, which is how ReadFromFiles
// comes to set SameFile.
std::variant<ImportPlan, ImportError> PlanImport(const ImportJob& job, const std::string& size2Text,
                                                 const ImportFiles& opened, FileSystem& files) {
    return PlanImport(job, size2Text, opened.SourceFile(), *opened.Target, files);
}

std::variant<ImportPlan, ImportError> PlanImport(const ImportJob& job, const std::string& size2Text, FileHandle& source,
                                                 FileHandle& target, FileSystem& files) {
    ImportPlan plan;
    plan.Size2Text = size2Text;
    plan.Source = job.File1;
    plan.Target = job.File2;
    plan.BlockFrom = job.Offset1;
    plan.BlockAt = job.Offset2;

    if (auto error = ReadFromFiles(job, source, target, plan)) {
        return *error;
    }
    // This value becomes RegionTo, a position counted from 1.
    if (plan.OldStoredLength <= 0) {
        return OutOfRangeError(
            DescribeFile("File2", job.File2),
            "the stored length at bytes 9 to 12 is " + std::to_string(plan.OldStoredLength) + ", which is no position");
    }

    // Rewrites plan.Block in place. The table has a fixed capacity, so an overflow is refused
    // before the pointers are relocated from an incomplete list.
    const MatchTable matches = RewriteIdentifier(plan.Block, job.ident1, job.ident2, job.Size1);
    if (matches.Overflowed) {
        return OutOfRangeError("ident1",
                               "the block holds more than " + std::to_string(MatchTable::Capacity) + " occurrences");
    }
    plan.Occurrences = matches.Count;

    Relocation relocation = RelocatePointers(plan.Block, matches, plan.OldStoredLength);
    // Comes before the test for a missing first pointer, so that a relocation that stopped early
    // is refused for its own reason.
    if (auto error = CheckRelocation(relocation)) {
        return WithPrefixHint(*error, job.ident1);
    }
    if (!relocation.FirstPointer) {
        return NoPointerPairCause(job, plan, matches);
    }
    plan.FirstPointer = *relocation.FirstPointer;
    plan.RelocationDelta = relocation.RelocationDelta;
    plan.NewLengthBytes = relocation.NewLengthBytes;
    plan.NewStoredLength = static_cast<std::int32_t>(plan.OldStoredLength + plan.RelocationDelta);
    plan.Pointers = std::move(relocation.Pointers);

    // A delta of 1000 gives n = 132072 and a region of 132073 bytes. A delta of -131072 still
    // leaves a region of 1 byte; at -131073 n is -1, which the cast to unsigned below would turn
    // into a huge size.
    const std::int64_t n = plan.RelocationDelta + RegionSlack;
    if (n < 0) {
        return OutOfRangeError(
            "", "the pointer fields fall by " + std::to_string(-plan.RelocationDelta) +
                    " bytes, more than the raw region's 131072 bytes of slack: its size would be below 0");
    }
    // The region lands where the old stored length points: with 5000 there and 132073 bytes, it
    // covers positions 5000 to 137072.
    plan.RegionFrom = plan.FirstPointer;
    plan.RegionTo = plan.OldStoredLength;
    plan.RegionBytes = static_cast<std::uint64_t>(n) + 1;

    // The journal beside the target takes room too, before the first write:
    // a disk without it is refused here rather than met mid-write.
    const PlannedWrites writes = WritesOf(plan);
    // The target's growth plus the journal: growing by 1000 bytes with a journal of 5000 needs
    // 6000.
    const std::uint64_t needed =
        ImportedLength(plan, writes) - plan.TargetLength + JournalBytes(OverwrittenRanges(plan, writes));
    const std::optional<std::uint64_t> room = files.AvailableSpace(job.File2);
    // When the free space is not known, the plan goes ahead without this check.
    if (room && *room < needed) {
        return NoRoomError(DescribeFile("File2", job.File2), needed, *room);
    }
    return plan;
}

}  // namespace pellux
