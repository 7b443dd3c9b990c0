#pragma once

#include "engine/files/FileAccess.h"

#include <cstdint>

namespace pellux {

// The target's stored length lives at 0-based offsets 8 to 11 (positions 9
// to 12), little-endian, signed.
inline constexpr std::uint64_t StoredLengthOffset = 8;

// Reads it; bytes past the file's end read as 0.
[[nodiscard]] std::int32_t StoredLength(FileHandle& target);

}  // namespace pellux
