#pragma once

#include <cstdint>

namespace pellux {

// A 1-based file position, as the fields and the pointer values count:
// position 1 is the file's first byte, position p the byte at 0-based offset
// p - 1. 64 bits wide so that position + size never wraps, even for the
// largest 32-bit positions and region sizes a run can produce.
using Position = std::int64_t;

// The 0-based offset of position p; p must be 1 or more.
[[nodiscard]] constexpr std::uint64_t ToOffset(Position p) noexcept {
    return static_cast<std::uint64_t>(p - 1);
}

// An inclusive range of 1-based positions, First <= Last.
struct PositionRange {
    Position First = 0;
    Position Last = 0;
};

}  // namespace pellux
