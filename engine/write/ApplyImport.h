#pragma once

#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellux {

// The most the write step holds in memory at once while it copies the raw
// region, or a backup too large for memory, whatever the region's size.
inline constexpr std::size_t CopyChunkBytes = std::size_t{1} << 20;

// The most the write step's backup of the target holds in memory; a larger
// one goes to a scratch file in the folder for temporary files. The usual
// import overwrites only the block and the stored length (a few KiB), and a
// region of a few MiB laid over existing bytes fits too, so those touch no
// temporary folder at all (nor depend on its having room), while memory stays
// within CopyChunkBytes plus this, whatever the sizes.
inline constexpr std::uint64_t BackupInMemoryBytes = std::uint64_t{4} << 20;

// Carries out a plan on the target, in place, within one open for update.
// The result is byte for byte that of reading everything first and then
// writing the block, the raw region and the new length in that order (later
// writes win where they overlap, and the region is the source as it was
// before any write), also when source and target are one file. Before the
// first write it backs up every byte it will overwrite; when a write fails it
// restores the target's content and length and says so (WriteFailed), or
// says it could not (RestoreFailed). Nothing opened is left open, and no file
// is left behind. Returns nothing on success.
// `backupInMemoryBytes` moves the line between a backup in memory and one in a
// scratch file, so that tests can reach the scratch file with small files.
[[nodiscard]] std::optional<ImportError> ApplyImport(const ImportPlan& plan, FileSystem& files,
                                                     std::uint64_t backupInMemoryBytes = BackupInMemoryBytes);

}  // namespace pellux
