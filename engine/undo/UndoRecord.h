#pragma once

#include "engine/StopRequest.h"
#include "engine/batch/BatchFiles.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/Journal.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"
#include "engine/plan/PlannedWrites.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace pellux {

// Adds the three ranges `plan` writes (`writes`) to `outcome`, each with the
// checksum (`hash`) of what `imported`, the target as the import (or the
// batch it is part of) leaves it, holds there.
void AddWritten(ImportOutcome& outcome, const ImportPlan& plan, const PlannedWrites& writes, FileHandle& imported,
                std::span<std::uint8_t> buffer, const StopRequest* stop, RangeHash hash = RangeHash::Xxh64);

// What `plan` will leave in each range it writes (block, raw region, stored
// length; where the region covers part of the block, what the whole import
// leaves there), read from the files it was planned on without writing.
[[nodiscard]] ImportOutcome OutcomeOf(const ImportPlan& plan, const ImportFiles& opened, std::span<std::uint8_t> buffer,
                                      const StopRequest* stop);

// Writes the undo record of `plan` at `path`, a new file (refused when
// anything is there): the target's resolved path, identity and old length,
// every byte the import will overwrite inside that length, and the import's
// outcome. Durable, with its folder, when it returns, so it is written
// before the target's first change. Throws FileAccessError (naming `path` or
// a file read) or RunStopped; a partial record is removed.
void WriteUndoRecord(FileSystem& files, const std::filesystem::path& path, const ImportPlan& plan,
                     const ImportFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop);

// Writes the undo record of a whole batch at `path`, a new file, as
// WriteUndoRecord does one import's: one part per target (its resolved path,
// identity and length before the batch, every byte the batch overwrites
// inside that length, the length the batch leaves it and each range every
// import writes into it with what the whole batch leaves there). `plans` are
// the batch's, made on `opened`, not carried out yet.
void WriteBatchUndoRecord(FileSystem& files, const std::filesystem::path& path, const std::vector<ImportPlan>& plans,
                          const BatchFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop);

}  // namespace pellux
