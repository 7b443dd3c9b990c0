#pragma once

#include "engine/ByteRange.h"
#include "engine/CopyProgress.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"
#include "engine/plan/PlannedWrites.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pellux {

// The writes of a plan into its target, made under a journal
// (engine/journal/JournaledWrite.h says in which order and why).

// Reserves the disk blocks of `ranges` (the bytes a journal saved): a hole
// there, in a sparse target, would otherwise take new space when a rollback
// writes its zeros back after a write that failed for want of space. Past
// the old length a rollback only cuts, so that part needs no reserving.
void ReserveRanges(FileHandle& target, const std::vector<ByteRange>& ranges);

// Writes the region, the block pieces and the new length of `plan` into
// `target`, in that order, the region read from `source` (the target itself
// when they are one file). Looks at `stop` before each write but the length's,
// which is the plan's last, and tells `progress` (which may be null) how far
// the region's copy has come. Throws on any failure.
void WritePlanned(const ImportPlan& plan, const PlannedWrites& writes, FileHandle& source, FileHandle& target,
                  std::span<std::uint8_t> buffer, const StopRequest* stop, CopyProgress* progress = nullptr);

}  // namespace pellux
