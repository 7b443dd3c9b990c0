/*
 * Reads the target's length field through its file handle and decodes it, without judging its
 * range.
 */
#include "engine/block/StoredLength.h"

#include "engine/LittleEndian.h"

#include <array>

namespace pellux {

std::int32_t StoredLength(FileHandle& target) {
    std::array<std::uint8_t, 4> bytes{};
    target.ReadAt(StoredLengthOffset, bytes);
    return ReadInt32LE(bytes);
}

}  // namespace pellux
