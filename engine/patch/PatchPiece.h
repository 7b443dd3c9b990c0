#pragma once

#include <cstdint>
#include <variant>

namespace pellux {

// A patch describes the new target as an ordered list of pieces, laid end to
// end from its offset 0: the first piece holds its first Length bytes, the
// next piece the bytes after those, and so on to the target's last byte.
// The target's length is the sum of the lengths; a piece of length 0 adds
// nothing.

// Bytes equal to those of the old target (the patch's source) from
// SourceOffset on: the patch holds only where to copy them from.
struct PatchCopy {
    std::uint64_t SourceOffset = 0;
    std::uint64_t Length = 0;

    friend bool operator==(const PatchCopy&, const PatchCopy&) = default;
};

// One byte value repeated (the zeros of a gap, say): the patch holds the
// byte once, whatever the length.
struct PatchRun {
    std::uint8_t Byte = 0;
    std::uint64_t Length = 0;

    friend bool operator==(const PatchRun&, const PatchRun&) = default;
};

// Bytes the patch holds as they are, read from the new target itself.
struct PatchAdd {
    std::uint64_t Length = 0;

    friend bool operator==(const PatchAdd&, const PatchAdd&) = default;
};

using PatchPiece = std::variant<PatchCopy, PatchRun, PatchAdd>;

[[nodiscard]] constexpr std::uint64_t PieceLength(const PatchPiece& piece) {
    return std::visit([](const auto& p) { return p.Length; }, piece);
}

}  // namespace pellux
