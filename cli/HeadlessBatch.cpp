/*
 * Runs a whole batch from the command line: it reads the list of imports, translates the options
 * into RunOptions, runs everything in one RunBatchOn call and leaves the exit status to EndRun. A
 * list that cannot be read ends here, before any import starts.
 */
#include "cli/HeadlessBatch.h"

#include "cli/BatchFile.h"
#include "cli/ExitStatus.h"
#include "cli/ProgramName.h"
#include "cli/RunOutput.h"
#include "engine/batch/BatchRun.h"
#include "engine/fields/ImportJob.h"

#include <iostream>
#include <ostream>

namespace pellux::cli {

int RunHeadlessBatch(const ImportOptions& options, FileSystem& files, ImportFeedback& feedback, std::ostream& out,
                     std::ostream& err, const StopRequest* stop) {
    // `options.Batch` is dereferenced unchecked, so the caller must have made sure it is set.
    const auto read = *options.Batch == StandardStreamName ? ReadBatchStream(std::cin)
                                                           : ReadBatchFile(PathFromFieldText(*options.Batch));
    if (const auto* malformed = std::get_if<std::string>(&read)) {
        err << MessagePrefix << *malformed << '\n';
        return ExitUsageError;
    }
    RunOptions run;
    run.Mode = options.DryRun ? RunMode::DryRun : RunMode::Write;
    run.Stop = stop;
    run.Outputs.UndoRecord = PathFromFieldText(options.UndoRecord);
    run.Outputs.Patch = PathFromFieldText(options.PatchOut);
    // Refers into `read`, which must stay alive until EndRun has returned, because the printing
    // callback uses the entries too.
    const auto& entries = std::get<std::vector<BatchEntry>>(read);
    const BatchResult result = RunBatchOn(entries, files, feedback, run);
    return EndRun(result, stop, out, err, [&](std::ostream& to) {
        PrintBatchResult(result, entries, options.DryRun, run.Outputs,
                         options.Json ? OutputFormat::Json : OutputFormat::Text, to);
    });
}

}  // namespace pellux::cli
