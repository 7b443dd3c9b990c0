#pragma once

#include "engine/files/FileAccess.h"
#include "engine/write/CopyProgress.h"
#include "engine/write/StopRequest.h"

#include <cstdint>
#include <span>

namespace pellux {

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

// The most one step of CopyRange asks the file system to copy: a stop
// asked for during the copy is seen within one such step, at the speed of the
// disk, and no single call runs for long.
inline constexpr std::uint64_t CopyStepBytes = std::uint64_t{16} << 20;

// The same copy as CopyChunked, but done by the file system where it can
// (FileHandle::CopyFrom: inside the kernel, or by sharing disk blocks), in
// steps of `stepBytes`, looking at `stop` before each. Bytes of `from` at or
// past `fromEnd` are written as 0, and so are any the source no longer has.
// Within one file (`sameFile`: `from` and `to` are one file) overlapping
// ranges go through `buffer` as CopyChunked copies them, in the order that
// reads every byte before it is overwritten. After each step it tells
// `progress` (which may be null) how many bytes are done.
void CopyRange(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
               std::uint64_t toOffset, std::uint64_t count, bool sameFile, std::span<std::uint8_t> buffer,
               const StopRequest* stop = nullptr, std::uint64_t stepBytes = CopyStepBytes,
               CopyProgress* progress = nullptr);

}  // namespace pellux
