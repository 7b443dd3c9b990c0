#pragma once

#include "engine/ByteRange.h"
#include "engine/plan/ImportPlan.h"

#include <cstddef>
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
// rollback (or a later undo) must put back. Sorted and disjoint.
[[nodiscard]] std::vector<ByteRange> OverwrittenRanges(const ImportPlan& plan, const PlannedWrites& writes);

// The same for the writes of several imports into one target (a batch's),
// inside its `length` before the first of them: what its journal saves.
[[nodiscard]] std::vector<ByteRange> OverwrittenRanges(std::span<const PlannedWrites> writes, std::uint64_t length);

// The bytes the imports `into` a file (indices into `writes`) overwrite
// inside its `length` before the first of them: later imports may write past
// that length and back over bytes earlier ones wrote, but only what was there
// before needs saving. Sorted and disjoint.
[[nodiscard]] std::vector<ByteRange> SavedByBatch(const std::vector<PlannedWrites>& writes,
                                                  const std::vector<std::size_t>& into, std::uint64_t length);

// The most disk space the journal saving `saved` takes: the saved bytes and
// the table of their ranges, and room for the fixed fields, the trailer and
// the target's path (engine/journal/Journal.h).
[[nodiscard]] std::uint64_t JournalBytes(const std::vector<ByteRange>& saved);

// The target's length once the plan is carried out: its old length, or the
// end of the last byte written past it.
[[nodiscard]] std::uint64_t ImportedLength(const ImportPlan& plan, const PlannedWrites& writes);

}  // namespace pellux
