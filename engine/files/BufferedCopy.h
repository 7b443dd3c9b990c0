#pragma once

#include "engine/CopyProgress.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <cstdint>
#include <span>

namespace pellux {

// Whether the `count` bytes from `a` and those from `b` share a position.
[[nodiscard]] constexpr bool RangesOverlap(std::uint64_t a, std::uint64_t b, std::uint64_t count) noexcept {
    return count > 0 && (a < b ? b - a < count : a - b < count);
}

// Copies `count` bytes from `from` at `fromOffset` to `to` at `toOffset`,
// at most `buffer.size()` bytes at a time, so memory stays bounded whatever
// the count. Bytes of `from` at or past `fromEnd` read as 0, even if the file
// has grown since. With `backward` the chunks go from the last to the first:
// within one file whose destination lies above its source, every byte is
// then read before it is overwritten. Before each chunk it looks at `stop`
// (which may be null) and throws RunStopped when a stop was asked for; after
// each it tells `progress` (which may be null) how many bytes are done.
void CopyChunked(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
                 std::uint64_t toOffset, std::uint64_t count, bool backward, std::span<std::uint8_t> buffer,
                 const StopRequest* stop = nullptr, CopyProgress* progress = nullptr);

// FileHandle::CopyFrom done the plain way, with ReadAt and WriteAt through a
// buffer of at most CopyChunkBytes (CopyChunked): for a system with no copy of
// its own, and for whatever its own copy refuses. Copies as far as `source`
// goes when asked. Where the destination lies above an overlapping source,
// the chunks go from the last to the first, so that in one file every byte is
// read before it is overwritten (between two files the order changes
// nothing).
[[nodiscard]] std::uint64_t CopyThroughBuffer(FileHandle& source, std::uint64_t sourceOffset, FileHandle& target,
                                              std::uint64_t offset, std::uint64_t count);

}  // namespace pellux
