#pragma once

#include "engine/CopyProgress.h"
#include "engine/StopRequest.h"
#include "engine/batch/BatchFiles.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"

#include <optional>
#include <vector>

namespace pellux {

// Carries out every plan of a batch (made by PlanBatch on `opened`) as one
// transaction: afterwards every target is imported, or every target is as it
// was before the batch. Refuses when a file at a planned path is no longer
// the one planned with, or its length changed (nothing written); otherwise
// one write of every plan (WritePlans), whose failure names the import being
// written. Each region's copy tells `progress` (which may be null) how far it
// has come. Returns nothing on success.
[[nodiscard]] std::optional<BatchRefusal> WriteBatch(const std::vector<ImportPlan>& plans, const BatchFiles& opened,
                                                     FileSystem& files, const StopRequest* stop = nullptr,
                                                     CopyProgress* progress = nullptr);

}  // namespace pellux
