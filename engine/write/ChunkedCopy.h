#pragma once

#include "engine/files/FileAccess.h"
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
// (which may be null) and throws RunStopped when a stop was asked for.
void CopyChunked(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
                 std::uint64_t toOffset, std::uint64_t count, bool backward, std::span<std::uint8_t> buffer,
                 const StopRequest* stop = nullptr);

}  // namespace pellux
