/*
 * Derives a plan's source and target ranges from a first position and a byte count, all through
 * RangeOf.
 */
#include "engine/plan/ImportPlan.h"

#include "engine/block/StoredLength.h"

namespace pellux {

namespace {

// Both ends are inclusive, hence the - 1: 4 bytes from position 9 are 9 to 12.
[[nodiscard]] PositionRange RangeOf(Position first, std::uint64_t bytes) noexcept {
    return {first, first + static_cast<Position>(bytes) - 1};
}

}  // namespace

PositionRange BlockSourceRange(const ImportPlan& plan) noexcept {
    return RangeOf(plan.BlockFrom, plan.Block.size());
}

PositionRange BlockTargetRange(const ImportPlan& plan) noexcept {
    return RangeOf(plan.BlockAt, plan.Block.size());
}

PositionRange RegionTargetRange(const ImportPlan& plan) noexcept {
    return RangeOf(plan.RegionTo, plan.RegionBytes);
}

// The + 1 turns an offset counted from 0 into a position counted from 1.
PositionRange LengthTargetRange() noexcept {
    return RangeOf(static_cast<Position>(StoredLengthOffset) + 1, 4);
}

PositionRange RegionSourceRange(const ImportPlan& plan) noexcept {
    return RangeOf(plan.RegionFrom, plan.RegionBytes);
}

}  // namespace pellux
