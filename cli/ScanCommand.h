#pragma once

#include "cli/ImportOptions.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <iosfwd>

namespace pellux::cli {

// pellux-import --scan: where --ident1 occurs in --file1, its pointer pairs
// and the Offset1 and Size1 of each run of pairs (ScanFile), printed to `out`
// as text or JSON. Refusals go to `err`. Returns the exit status.
[[nodiscard]] int RunScan(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
                          const StopRequest* stop);

}  // namespace pellux::cli
