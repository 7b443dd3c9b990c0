#pragma once

#include "engine/plan/ImportPlan.h"
#include "engine/write/ByteRange.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pellux {

// A piece of the block and where in the target it goes.
struct BlockPiece {
    ByteRange InTarget;
    std::span<const std::uint8_t> Bytes;
};

// Where each write of a plan goes, in the order they are made: the region
// first, while the source still holds what it held when planned; then the
// block where the region does not cover it; the length last. Later writes
// never overlap earlier ones but for the length, so the target as imported
// is the old target with these laid over it in this order.
struct PlannedWrites {
    ByteRange Region;
    ByteRange RegionSource;
    std::vector<BlockPiece> Block;
    ByteRange Length;

    // Every range written, the region's and the length's first.
    [[nodiscard]] std::vector<ByteRange> Ranges() const;
};

// The writes of `plan`; the block pieces point into plan.Block.
[[nodiscard]] PlannedWrites WritesOf(const ImportPlan& plan);

// The bytes the writes overwrite inside the target's old length: what an
// undo must put back. Sorted and disjoint.
[[nodiscard]] std::vector<ByteRange> OverwrittenRanges(const ImportPlan& plan, const PlannedWrites& writes);

// The target's length once the plan is carried out: its old length, or the
// end of the last byte written past it.
[[nodiscard]] std::uint64_t ImportedLength(const ImportPlan& plan, const PlannedWrites& writes);

}  // namespace pellux
