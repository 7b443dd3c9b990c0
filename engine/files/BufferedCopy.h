#pragma once

#include "engine/files/FileAccess.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pellux {

// The most a copy through memory holds at once, whatever its count.
inline constexpr std::size_t BufferedCopyBytes = std::size_t{1} << 20;

// Whether the `count` bytes from `a` and those from `b` share a position.
[[nodiscard]] constexpr bool RangesOverlap(std::uint64_t a, std::uint64_t b, std::uint64_t count) noexcept {
    return count > 0 && (a < b ? b - a < count : a - b < count);
}

// FileHandle::CopyFrom done the plain way, with ReadAt and WriteAt through
// a buffer of at most BufferedCopyBytes: for a system with no copy of its
// own, and for whatever its own copy refuses. Copies as far as `source` goes
// when asked. Where the destination lies above an overlapping source, the
// chunks go from the last to the first, so that in one file every byte is
// read before it is overwritten (between two files the order changes
// nothing).
[[nodiscard]] inline std::uint64_t CopyThroughBuffer(FileHandle& source, std::uint64_t sourceOffset, FileHandle& target,
                                                     std::uint64_t offset, std::uint64_t count) {
    const std::uint64_t sourceSize = source.Size();
    const std::uint64_t readable = sourceOffset < sourceSize ? std::min(count, sourceSize - sourceOffset) : 0;
    if (readable == 0) {
        return 0;
    }
    const auto chunkBytes = static_cast<std::size_t>(std::min<std::uint64_t>(readable, BufferedCopyBytes));
    // Left uninitialised: every byte is read into before it is written out.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(chunkBytes);
    const bool backward = offset > sourceOffset && RangesOverlap(sourceOffset, offset, readable);
    for (std::uint64_t done = 0; done < readable;) {
        const std::uint64_t size = std::min<std::uint64_t>(chunkBytes, readable - done);
        const std::uint64_t at = backward ? readable - done - size : done;
        const std::span<std::uint8_t> chunk(storage.get(), static_cast<std::size_t>(size));
        source.ReadAt(sourceOffset + at, chunk);
        target.WriteAt(offset + at, chunk);
        done += size;
    }
    return readable;
}

}  // namespace pellux
