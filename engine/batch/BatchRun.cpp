#include "engine/batch/BatchRun.h"

#include "engine/batch/BatchFiles.h"
#include "engine/batch/PlanBatch.h"
#include "engine/batch/WriteBatch.h"
#include "engine/fields/ImportJob.h"
#include "engine/run/RunGuards.h"
#include "engine/write/Recovery.h"

#include <string>
#include <utility>

namespace pellux {

namespace {

// Deals with an interrupted import into each target: undone before a batch
// that writes, a refusal for a dry run.
[[nodiscard]] std::optional<BatchRefusal> RecoverTargets(const BatchFiles& opened, bool dry, FileSystem& files,
                                                         const StopRequest* stop, std::vector<std::string>& notices) {
    for (const BatchFile& file : opened.Files) {
        if (!file.Target) {
            continue;
        }
        if (dry) {
            if (auto refused = RefuseWhileJournal(*file.Handle, file.Resolved, file.Shown(), file.Path, files)) {
                return BatchRefusal{file.FirstImport, std::move(*refused)};
            }
            continue;
        }
        auto recovered = RecoverTarget(*file.Handle, file.Resolved, file.Shown(), files, stop);
        if (auto* error = std::get_if<ImportError>(&recovered)) {
            return BatchRefusal{file.FirstImport, std::move(*error)};
        }
        if (auto& recovery = std::get<Recovery>(recovered); !recovery.Notice.empty()) {
            notices.push_back(std::move(recovery.Notice));
        }
    }
    return std::nullopt;
}

[[nodiscard]] std::variant<std::vector<ImportPlan>, BatchRefusal> OpenPlanAndWrite(
    const std::vector<BatchEntry>& imports, FileSystem& files, const RunOptions& options, ImportFeedback& feedback,
    std::vector<std::string>& notices) {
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
    const BatchFiles& opened = std::get<BatchFiles>(opening);
    if (auto refused = RecoverTargets(opened, dry, files, options.Stop, notices)) {
        return std::move(*refused);
    }
    StopIfRequested(options.Stop);
    auto planned = PlanBatch(jobs, size2Texts, opened, files, options.Stop);
    if (const auto* plans = std::get_if<std::vector<ImportPlan>>(&planned); plans != nullptr && !dry) {
        FeedbackProgress progress(feedback);
        if (auto failed = WriteBatch(*plans, opened, files, options.Stop, &progress)) {
            return std::move(*failed);
        }
    }
    return planned;
}

}  // namespace

BatchResult RunBatchOn(const std::vector<BatchEntry>& imports, FileSystem& files, ImportFeedback& feedback,
                       const RunOptions& options) {
    const BusyPointer busy(feedback);
    std::vector<std::string> notices;
    BatchResult result = Guarded([&]() -> BatchResult {
        if (imports.empty()) {
            return UnexpectedError("a batch without imports");
        }
        auto outcome = OpenPlanAndWrite(imports, files, options, feedback, notices);
        if (auto* refused = std::get_if<BatchRefusal>(&outcome)) {
            if (refused->Import) {
                const std::size_t k = *refused->Import;
                return InBatchImport(k + 1, imports[k].Line, std::move(refused->Error));
            }
            return std::move(refused->Error);
        }
        return std::move(std::get<std::vector<ImportPlan>>(outcome));
    });
    TellUser(feedback, result, notices);
    return result;
}

}  // namespace pellux
