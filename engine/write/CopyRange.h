#pragma once

#include "engine/CopyProgress.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <cstdint>
#include <span>

namespace pellux {

// The most one step of CopyRange asks the file system to copy: a stop
// asked for during the copy is seen within one such step, at the speed of the
// disk, and no single call runs for long. It is also the step whose
// write-back is started as the next is copied: copying 256 MiB and syncing
// once, steps of 4 to 16 MiB were as fast as each other on ext4 and 16 MiB
// the fastest on XFS; 1 MiB and 32 MiB were slower on both.
inline constexpr std::uint64_t CopyStepBytes = std::uint64_t{16} << 20;

// The same copy as CopyChunked, but done by the file system where it can
// (FileHandle::CopyFrom: inside the kernel, or by sharing disk blocks), in
// steps of `stepBytes`, looking at `stop` before each. Bytes of `from` at or
// past `fromEnd` are written as 0, and so are any the source no longer has.
// Within one file (`sameFile`: `from` and `to` are one file) overlapping
// ranges go through `buffer` as CopyChunked (files/BufferedCopy.h) copies them, in the order that
// reads every byte before it is overwritten. After each step it asks `to` to
// start writing that step back to the disk (FileHandle::StartWriteBack)
// while it copies the next, and tells `progress` (which may be null) how
// many bytes are done.
void CopyRange(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
               std::uint64_t toOffset, std::uint64_t count, bool sameFile, std::span<std::uint8_t> buffer,
               const StopRequest* stop = nullptr, std::uint64_t stepBytes = CopyStepBytes,
               CopyProgress* progress = nullptr);

}  // namespace pellux
