#pragma once

#include "engine/ByteRange.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <cstdint>
#include <functional>
#include <span>

namespace pellux {

// How many saved bytes the journal takes before their write-back is started.
inline constexpr std::uint64_t SavedBytesStep = std::uint64_t{16} << 20;

// Hands on bytes read from a target, to be written at the journal's end and
// added to its checksum.
using AppendSaved = std::function<void(std::span<const std::uint8_t> bytes)>;

// Saves the `range` of `target` into `journal`, where `append` writes it from
// `at` on: read through `buffer`, a buffer's worth at a time, looking at
// `stop` before each. The journal's write-back of each `step` of saved bytes
// is started as the next one is saved, so that the sync which makes them
// durable finds little left to write. (Copied inside the kernel, the bytes
// would still have to be read back to be checksummed; and on ext4, XFS and
// Btrfs copy_file_range with its sync was already slower than, or as fast
// as, the reads and writes here, before that read.)
void SaveRange(FileHandle& target, const ByteRange& range, FileHandle& journal, std::uint64_t at,
               std::span<std::uint8_t> buffer, const StopRequest* stop, const AppendSaved& append,
               std::uint64_t step = SavedBytesStep);

}  // namespace pellux
