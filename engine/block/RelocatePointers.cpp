/*
 * Rebases a block's pointer fields in one upward pass over the match table, so that the first
 * field comes to hold the stored length and later ones keep their distance from it. A running
 * delta carries from pair to pair and finally gives the new length. The block is changed as the
 * pass goes, so an early stop leaves earlier fields rewritten and the new length bytes zero.
 */
#include "engine/block/RelocatePointers.h"

#include "engine/LittleEndian.h"

namespace pellux {

namespace {

constexpr std::size_t PairSpacing = 8;
constexpr std::size_t FieldAfterPair = 9;  // the field starts 9 bytes past the second occurrence's end
constexpr std::size_t FieldBytes = 4;

[[nodiscard]] constexpr bool IsTargetPosition(std::int64_t value) noexcept {
    return value >= 1 && value <= MaxFieldPosition;
}

}  // namespace

Relocation RelocatePointers(std::span<std::uint8_t> block, const MatchTable& matches, std::int32_t storedLength) {
    Relocation result;
    std::int32_t previous = 0;
    for (std::size_t j = 1; j < matches.Count; ++j) {
        const std::size_t p = matches.Entries[j];
        // Pairs may share an entry: 20, 28, 36 make two, since 28 ends one and begins the next.
        if (p - matches.Entries[j - 1] != PairSpacing) {
            continue;
        }
        if (p + FieldAfterPair + FieldBytes > block.size()) {
            result.Stop = RelocationStop::FieldPastBlockEnd;
            result.StopEntry = p;
            return result;
        }
        const auto field = block.subspan(p + FieldAfterPair).first<FieldBytes>();
        const std::int32_t value = ReadInt32LE(field);
        if (result.FirstPointer) {
            result.RelocationDelta += std::int64_t{value} - previous;
        } else {
            result.FirstPointer = value;
        }
        // Keeps the value as read, not as rewritten: stored length 1000 with fields 50, 80, 70
        // gives 1000, 1030, 1020.
        previous = value;

        const std::int64_t rebased = std::int64_t{storedLength} + result.RelocationDelta;
        if (!IsTargetPosition(rebased)) {
            result.Stop = RelocationStop::PositionOutOfRange;
            result.StopEntry = p;
            return result;
        }
        WriteInt32LE(field, static_cast<std::int32_t>(rebased));
        result.Pointers.push_back({p + FieldAfterPair, value, static_cast<std::int32_t>(rebased)});
    }
    // The new length equals the last value written, already checked; with no
    // pair it is StoredLength itself.
    const std::int64_t newLength = std::int64_t{storedLength} + result.RelocationDelta;
    result.NewLengthBytes = Int32LEBytes(static_cast<std::int32_t>(newLength));
    return result;
}

}  // namespace pellux
