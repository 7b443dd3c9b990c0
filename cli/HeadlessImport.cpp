#include "cli/HeadlessImport.h"

#include "cli/ConsoleFeedback.h"
#include "cli/HeadlessBatch.h"
#include "cli/RunOutput.h"
#include "cli/ScanCommand.h"
#include "engine/fields/ImportJob.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>

namespace pellux::cli {

namespace {

[[nodiscard]] OutputFormat FormatOf(const ImportOptions& options) {
    return options.Json ? OutputFormat::Json : OutputFormat::Text;
}

[[nodiscard]] int Recover(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
                          ImportFeedback& feedback, const StopRequest* stop) {
    const std::filesystem::path target = PathFromFieldText(options.Fields.File2);
    const auto recovered = RunRecoveryOn(target, files, feedback, DefaultLockWait, stop);
    return EndRun(recovered, stop, out, err, [&](std::ostream& to) {
        PrintRecoveryResult(recovered, DescribeFile("File2", target), FormatOf(options), to);
    });
}

[[nodiscard]] int Undo(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
                       ImportFeedback& feedback, const StopRequest* stop) {
    UndoOptions undo;
    if (options.File2Given) {
        undo.Target = PathFromFieldText(options.Fields.File2);
    }
    undo.Stop = stop;
    const auto result = RunUndoOn(PathFromFieldText(options.Undo), files, feedback, undo);
    return EndRun(result, stop, out, err, [&](std::ostream& to) { PrintUndoResult(result, FormatOf(options), to); });
}

// Hands each part of a patch to `out` as it comes, so that a reader that
// went away or a full disk stops the patch at once.
[[nodiscard]] PatchSink OutputSink(std::ostream& out) {
    return [&out](std::span<const std::uint8_t> bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            throw FileAccessError({}, "standard output did not take it: its reader went away, or its disk is full");
        }
    };
}

}  // namespace

int RunHeadlessImport(const ImportOptions& options, FileSystem& files, std::ostream& out, std::ostream& err,
                      const StopRequest* stop, bool errIsTerminal) {
    std::optional<ProgressLine> progress;
    if (errIsTerminal) {
        progress.emplace(err);
    }
    ConsoleFeedback feedback(err, progress ? &*progress : nullptr);
    if (options.Scan) {
        return RunScan(options, files, out, err, stop);
    }
    if (options.Recover) {
        return Recover(options, files, out, err, feedback, stop);
    }
    if (options.Batch) {
        return RunHeadlessBatch(options, files, feedback, out, err, stop);
    }
    if (!options.Undo.empty()) {
        return Undo(options, files, out, err, feedback, stop);
    }
    RunOptions run;
    run.Mode = options.DryRun ? RunMode::DryRun : RunMode::Write;
    run.Stop = stop;
    run.Outputs.UndoRecord = PathFromFieldText(options.UndoRecord);
    // A script piping the patch into a file gets its bytes alone on standard
    // output; the summary then goes to standard error.
    const bool patchToOutput = options.PatchOut == StandardStreamName;
    if (patchToOutput) {
        run.Outputs.PatchStream = OutputSink(out);
    } else {
        run.Outputs.Patch = PathFromFieldText(options.PatchOut);
    }
    const ImportResult result = RunImportOn(options.Fields, files, feedback, run);
    if (progress) {
        progress->Clear();
    }
    // With the patch on standard output, the summary goes to standard error;
    // a patch that standard output did not take is the run's own refusal or
    // failure, told there already.
    return EndRun(result, stop, patchToOutput ? err : out, err, [&](std::ostream& to) {
        PrintImportResult(result, options.DryRun, run.Outputs, FormatOf(options), to);
    });
}

}  // namespace pellux::cli
