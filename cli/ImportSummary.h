#pragma once

#include "engine/plan/ImportPlan.h"

#include <iosfwd>

namespace pellux::cli {

// What a run wrote, or with `dryRun` would write: occurrences, each pointer
// field's old and new value, FirstPointer, RelocationDelta, the three target
// ranges, the old and new stored length and the normalised Size2 text.
void PrintSummary(const ImportPlan& plan, bool dryRun, std::ostream& out);

}  // namespace pellux::cli
