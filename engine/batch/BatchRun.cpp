/*
 * Carries a batch from its field texts to the written targets. OpenPlanAndWrite does the steps in
 * a fixed order: read all texts, open the files, check the outputs, recover the targets, plan,
 * write the outputs and, last, the targets; the first refusal ends it. RunBatchOn runs this inside
 * Guarded, puts the import's number and line into a refusal that names one, and reports the result
 * together with the notices that recovery collected.
 */
#include "engine/batch/BatchRun.h"

#include "engine/batch/BatchFiles.h"
#include "engine/batch/PlanBatch.h"
#include "engine/batch/WriteBatch.h"
#include "engine/fields/ImportJob.h"
#include "engine/journal/Recovery.h"
#include "engine/run/RunGuards.h"
#include "engine/run/RunOutputs.h"

#include <string>
#include <utility>

namespace pellux {

namespace {

[[nodiscard]] std::variant<BatchDone, BatchRefusal> OpenPlanAndWrite(const std::vector<BatchEntry>& imports,
                                                                     FileSystem& files, const RunOptions& options,
                                                                     ImportFeedback& feedback,
                                                                     std::vector<std::string>& notices) {
    // Both lists gain one entry per import, so index k means the same import in jobs, size2Texts
    // and, later, the plans. All texts are read before a file is opened, so a bad field in the
    // last import is refused without touching the disk.
    std::vector<ImportJob> jobs;
    std::vector<std::string> size2Texts;
    for (std::size_t k = 0; k < imports.size(); ++k) {
        StopIfRequested(options.Stop);
        FieldReading reading = ReadFieldTexts(imports[k].Fields);
        if (auto* error = std::get_if<ImportError>(&reading.Job)) {
            return BatchRefusal{k, std::move(*error)};
        }
        jobs.push_back(std::move(std::get<ImportJob>(reading.Job)));
        size2Texts.push_back(std::move(reading.Size2Text));
    }
    const bool dry = options.Mode == RunMode::DryRun;
    auto opening = OpenBatchFiles(jobs, dry ? TargetAccess::ReadOnly : TargetAccess::Update, files, options.LockWait,
                                  options.Stop);
    if (auto* refused = std::get_if<BatchRefusal>(&opening)) {
        return std::move(*refused);
    }
    BatchFiles& opened = std::get<BatchFiles>(opening);
    // This comes before recovery, so that refused outputs leave even a target with an interrupted
    // import as it was found.
    if (auto refused = CheckBatchOutputs(options.Outputs, opened, files)) {
        return BatchRefusal{std::nullopt, std::move(*refused)};
    }
    if (auto refused = RecoverBatchTargets(opened, dry, files, options.Stop, notices)) {
        return std::move(*refused);
    }
    StopIfRequested(options.Stop);
    auto planned = PlanBatch(jobs, size2Texts, opened, files, options.Stop);
    if (auto* refused = std::get_if<BatchRefusal>(&planned)) {
        return std::move(*refused);
    }
    BatchDone done{std::move(std::get<std::vector<ImportPlan>>(planned)), {}};
    // The outputs need the finished plans, and at this point the files in `opened` still hold the
    // bytes that the batch will overwrite.
    if (auto refused = WriteBatchOutputs(options.Outputs, done.Plans, opened, files, options.Stop, dry)) {
        return BatchRefusal{std::nullopt, std::move(*refused)};
    }
    if (!options.Outputs.Patch.empty()) {
        for (const RunFile& file : opened.Files) {
            if (file.Target) {
                done.Patches.push_back(BatchPatchPath(options.Outputs.Patch, file.Path));
            }
        }
    }
    if (!dry) {
        FeedbackProgress progress(feedback);
        std::optional<BatchRefusal> failed;
        try {
            failed = WriteBatch(done.Plans, opened, files, options.Stop, &progress);
        } catch (...) {
            // An exception, such as RunStopped, skips the check of `failed` below, so the outputs
            // have to be removed here as well before it travels on.
            RemoveBatchOutputs(options.Outputs, opened, files);
            throw;
        }
        if (failed) {
            RemoveBatchOutputs(options.Outputs, opened, files);
            return std::move(*failed);
        }
    }
    return done;
}

}  // namespace

BatchResult RunBatchOn(const std::vector<BatchEntry>& imports, FileSystem& files, ImportFeedback& feedback,
                       const RunOptions& options) {
    // Declared first and so destroyed last: the busy pointer stays until TellUser has returned.
    const BusyPointer busy(feedback);
    // Kept outside the guarded call, so that what recovery did is still told when a later step
    // refuses the batch.
    std::vector<std::string> notices;
    BatchResult result = Guarded([&]() -> BatchResult {
        if (imports.empty()) {
            return UnexpectedError("a batch without imports");
        }
        auto outcome = OpenPlanAndWrite(imports, files, options, feedback, notices);
        if (auto* refused = std::get_if<BatchRefusal>(&outcome)) {
            if (refused->Import) {
                const std::size_t k = *refused->Import;
                // Indices count from 0 but messages from 1, so a refusal of index 2 names import
                // 3. A refusal without an import, such as one about the outputs, is passed on
                // unchanged below.
                return InBatchImport(k + 1, imports[k].Line, std::move(refused->Error));
            }
            return std::move(refused->Error);
        }
        return std::move(std::get<BatchDone>(outcome));
    });
    TellUser(feedback, result, notices);
    return result;
}

}  // namespace pellux
