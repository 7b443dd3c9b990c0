#pragma once

#include "engine/batch/BatchFiles.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"
#include "engine/write/CopyProgress.h"
#include "engine/write/StopRequest.h"

#include <optional>
#include <vector>

namespace pellux {

// Carries out every plan of a batch (made by PlanBatch on `opened`) as one
// transaction: afterwards every target is imported, or every target is as it
// was before the batch. In this order:
//  1. refuses when a file at a planned path is no longer the one planned
//     with, or its length changed (nothing written);
//  2. writes one journal per target, each holding every byte the whole batch
//     overwrites inside the target's length before the batch, that length,
//     and the path of the batch's commit marker (CommitMarker.h); when one
//     cannot be written, removes those written and refuses;
//  3. reserves the disk blocks of the saved bytes, writes each plan in order
//     (region, block, length), then makes every target durable;
//  4. creates the commit marker and makes it durable: from here on the batch
//     stands, whatever happens;
//  5. removes the journals, then the marker.
// A failed write, or a stop asked for through `stop` before the last write
// of the last import, rolls every target back from its journal through the
// handle that wrote it (WriteFailed or Stopped); a target whose rollback
// fails keeps its journal for the next run (RestoreFailed). Each region's
// copy tells `progress` (which may be null) how far it has come. Returns
// nothing on success.
[[nodiscard]] std::optional<BatchRefusal> WriteBatch(const std::vector<ImportPlan>& plans, const BatchFiles& opened,
                                                     FileSystem& files, const StopRequest* stop = nullptr,
                                                     CopyProgress* progress = nullptr);

}  // namespace pellux
