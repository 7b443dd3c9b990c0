/*
 * Turns a finished plan into the byte ranges it will write, then derives from those ranges which
 * old bytes need saving, how much room the saving takes and how long the target becomes. WritesOf
 * comes first, since the other functions work on its result. No file is touched here. The block
 * pieces are spans into the plan's own bytes, so the plan must outlive the writes made from it.
 */
#include "engine/plan/PlannedWrites.h"

#include "engine/block/StoredLength.h"

#include <algorithm>
#include <utility>

namespace pellux {

namespace {

// The block minus whatever the region covers: the region is written first
// but must still win over the block where they overlap.
[[nodiscard]] std::vector<BlockPiece> BlockOutsideRegion(const ImportPlan& plan, ByteRange region) {
    const ByteRange block{ToOffset(plan.BlockAt), plan.Block.size()};
    const std::span<const std::uint8_t> bytes = plan.Block;
    std::vector<BlockPiece> pieces;
    const auto take = [&](std::uint64_t first, std::uint64_t end) {
        if (first < end) {
            pieces.push_back(
                {{first, end - first},
                 bytes.subspan(static_cast<std::size_t>(first - block.Offset), static_cast<std::size_t>(end - first))});
        }
    };
    // With the block at 100 to 200 and the region at 120 to 150, the pieces are 100 to 120 and 150
    // to 200. A region covering the whole block leaves no piece. One wholly past the block leaves
    // it whole, as the second call then starts beyond the block's end and is dropped.
    take(block.Offset, std::min(block.End(), region.Offset));
    take(std::max(block.Offset, region.End()), block.End());
    return pieces;
}

}  // namespace

std::vector<ByteRange> PlannedWrites::Ranges() const {
    std::vector<ByteRange> ranges{Region, Length};
    for (const BlockPiece& piece : Block) {
        ranges.push_back(piece.InTarget);
    }
    return ranges;
}

PlannedWrites WritesOf(const ImportPlan& plan) {
    PlannedWrites writes;
    writes.Region = {ToOffset(plan.RegionTo), plan.RegionBytes};
    writes.RegionSource = {ToOffset(plan.RegionFrom), plan.RegionBytes};
    writes.Block = BlockOutsideRegion(plan, writes.Region);
    writes.Length = {StoredLengthOffset, plan.NewLengthBytes.size()};
    return writes;
}

std::vector<ByteRange> OverwrittenRanges(const ImportPlan& plan, const PlannedWrites& writes) {
    return OverwrittenRanges(std::span(&writes, 1), plan.TargetLength);
}

std::vector<ByteRange> OverwrittenRanges(std::span<const PlannedWrites> writes, std::uint64_t length) {
    std::vector<ByteRange> within;
    for (const PlannedWrites& write : writes) {
        for (const ByteRange& range : write.Ranges()) {
            within.push_back(ClipBelow(range, length));
        }
    }
    // The stored length may lie inside the region or the block, and imports of a batch may overlap
    // one another; merging keeps such bytes from being saved twice.
    return MergeRanges(std::move(within));
}

std::vector<ByteRange> SavedByBatch(const std::vector<PlannedWrites>& writes, const std::vector<std::size_t>& into,
                                    std::uint64_t length) {
    std::vector<PlannedWrites> writesInto;
    writesInto.reserve(into.size());
    for (const std::size_t k : into) {
        writesInto.push_back(writes[k]);
    }
    return OverwrittenRanges(writesInto, length);
}

std::uint64_t JournalBytes(const std::vector<ByteRange>& saved) {
    // Paths longer than this are refused by the systems Pellux runs on.
    constexpr std::uint64_t HeaderRoom = 8192;
    std::uint64_t bytes = HeaderRoom;
    for (const ByteRange& range : saved) {
        // Ranges of 100 and 8 bytes give 8192 + 116 + 24 = 8332.
        bytes += 16 + range.Size;
    }
    return bytes;
}

std::uint64_t ImportedLength(const ImportPlan& plan, const PlannedWrites& writes) {
    std::uint64_t length = plan.TargetLength;
    for (const ByteRange& range : writes.Ranges()) {
        // An empty range writes nothing, so its offset must not count: an empty region at 5000
        // leaves a target of 1000 bytes at 1000.
        if (range.Size > 0) {
            length = std::max(length, range.End());
        }
    }
    return length;
}

}  // namespace pellux
