#pragma once

#include "cli/ImportOptions.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/run/ImportFeedback.h"

#include <iosfwd>

namespace pellux::cli {

// pellux-import --batch: reads the batch file (a malformed one is a usage
// error, explained on `err`), runs its imports as one transaction
// (RunBatchOn), writing unless it is a dry run, with the outputs asked for
// (--patch-out: a folder of patches, one per target; --undo-record: one
// record of the whole batch), and prints each import's summary to `out`, in
// order, each under a line naming the import. Messages go through `feedback`. Returns the
// exit status.
[[nodiscard]] int RunHeadlessBatch(const ImportOptions& options, FileSystem& files, ImportFeedback& feedback,
                                   std::ostream& out, std::ostream& err, const StopRequest* stop);

}  // namespace pellux::cli
