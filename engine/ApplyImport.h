#pragma once

#include "engine/FileAccess.h"
#include "engine/ImportError.h"
#include "engine/ImportPlan.h"

#include <cstddef>
#include <optional>

namespace pellux {

// The most the write step holds in memory at once while it copies the raw
// region or backs up the target, whatever the region's size.
inline constexpr std::size_t CopyChunkBytes = std::size_t{1} << 20;

// Carries out a plan on the target, in place, within one open for update.
// The result is byte for byte that of reading everything first and then
// writing the block, the raw region and the new length in that order (later
// writes win where they overlap, and the region is the source as it was
// before any write), also when source and target are one file. Before the
// first write it backs up every byte it will overwrite; when a write fails it
// restores the target's content and length and says so (WriteFailed), or
// says it could not (RestoreFailed). Nothing opened is left open, and no file
// is left behind. Returns nothing on success.
[[nodiscard]] std::optional<ImportError> ApplyImport(const ImportPlan& plan, FileSystem& files);

}  // namespace pellux
