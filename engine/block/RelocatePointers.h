#pragma once

#include "engine/block/MatchTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellux {

// One pointer field as relocation found and rewrote it.
struct PointerRewrite {
    std::size_t FieldIndex = 0;  // block index of the field's first (least significant) byte
    std::int32_t OldValue = 0;
    std::int32_t NewValue = 0;
};

// Why relocation stopped before the end of the table. Nothing it wrote counts
// then: the run refuses and drops the block.
enum class RelocationStop {
    None,
    FieldPastBlockEnd,   // a pair's pointer field would reach past the block's last byte
    PositionOutOfRange,  // a value to write is no target position (below 1 or above 2^31 - 1)
};

struct Relocation {
    std::optional<std::int32_t> FirstPointer;      // unset when there is no pointer pair
    std::int64_t RelocationDelta = 0;              // last pointer value minus FirstPointer
    std::array<std::uint8_t, 4> NewLengthBytes{};  // StoredLength + RelocationDelta, little-endian
    std::vector<PointerRewrite> Pointers;          // in table order
    RelocationStop Stop = RelocationStop::None;
    std::size_t StopEntry = 0;  // the pair's second table entry, when Stop is set
};

// Rebases the pointer field of every pointer pair in `block`. Adjacent table
// entries that differ by exactly 8 form a pair; with p the second entry, the
// field is the signed 32-bit little-endian value at p+9 .. p+12. The k-th
// field comes to hold storedLength + v(k) - v(1), where v(1) is the first
// field's value (FirstPointer): a field's value, 0 included, counts as
// itself. Every value written, and the new length, must be a target position
// (1 to 2^31 - 1); relocation stops at the first that is not, and at a field
// that would reach past the block's last byte.
[[nodiscard]] Relocation RelocatePointers(std::span<std::uint8_t> block, const MatchTable& matches,
                                          std::int32_t storedLength);

// The largest value a 32-bit position field can hold.
inline constexpr std::int64_t MaxFieldPosition = 2'147'483'647;

}  // namespace pellux
