/*
 * Carries an import from its field texts to the written target, and can also run the recovery of a
 * target alone. The work is done inside Guarded, and TellUser reports once it has ended. Each step
 * returns its error at once, so a later step runs only if those before it passed. Planning and
 * writing use the same open files, which are let go before the user is told anything, so a message
 * box left open holds no lock.
 */
#include "engine/run/ImportRun.h"

#include "engine/fields/ImportJob.h"
#include "engine/plan/PlanImport.h"
#include "engine/run/RunGuards.h"
#include "engine/write/ApplyImport.h"

#include <string>
#include <utility>
#include <vector>

namespace pellux {

namespace {

// Opens the files, deals with an interrupted import, plans and (unless dry)
// writes. What the run did about an interrupted import goes to `notices`.
[[nodiscard]] ImportResult OpenPlanAndApply(const FieldReading& fields, FileSystem& files, const RunOptions& options,
                                            ImportFeedback& feedback, std::vector<std::string>& notices) {
    // A bad field ends the run before any file is opened; the Size2 text has already gone to the
    // user by then.
    if (const auto* error = std::get_if<ImportError>(&fields.Job)) {
        return *error;
    }
    const ImportJob& job = std::get<ImportJob>(fields.Job);
    const bool dry = options.Mode == RunMode::DryRun;
    auto opening = OpenImportFiles(job.File1, job.File2, dry ? TargetAccess::ReadOnly : TargetAccess::Update, files,
                                   options.LockWait, options.Stop);
    if (auto* error = std::get_if<ImportError>(&opening)) {
        return std::move(*error);
    }
    const ImportFiles& opened = std::get<ImportFiles>(opening);
    // Comes before the recovery, so a run refused for its outputs has not yet dealt with an
    // interrupted import.
    if (auto refused = CheckOutputs(options.Outputs, opened, files)) {
        return std::move(*refused);
    }
    const NamedFile target = DescribeFile("File2", job.File2);
    // Has to precede planning: undoing an interrupted import changes the target's bytes, and the
    // plan is made from what the target holds.
    if (auto refused = RecoverBeforeRun(*opened.Target, opened.ResolvedTarget, target, job.File2, dry, files,
                                        options.Stop, notices)) {
        return std::move(*refused);
    }
    StopIfRequested(options.Stop);
    ImportResult result = PlanImport(job, fields.Size2Text, opened, files);
    // Points into `result`, which must not be moved or reassigned while the plan is in use.
    const auto* plan = std::get_if<ImportPlan>(&result);
    if (plan == nullptr) {
        return result;
    }
    // Done while the target still holds its old bytes, so a failure here ends the run before the
    // import writes to it.
    if (auto refused = WriteOutputs(options.Outputs, *plan, opened, files, options.Stop, dry)) {
        return std::move(*refused);
    }
    if (dry) {
        if (auto refused = StreamPatch(options.Outputs, *plan, opened, options.Stop, true)) {
            return std::move(*refused);
        }
        return result;
    }
    FeedbackProgress progress(feedback);
    // A guard of its own inside the caller's: a throw from the write becomes an error here, so the
    // outputs are still removed. With the outer guard alone, that step would be skipped.
    auto failed = Guarded(
        [&]() -> std::optional<ImportError> { return ApplyImport(*plan, opened, files, options.Stop, &progress); });
    if (failed) {
        RemoveOutputs(options.Outputs, files);
        return std::move(*failed);
    }
    // The target is written by now, so an error from the stream is reported without undoing the
    // import or removing the outputs.
    if (auto cut = StreamPatch(options.Outputs, *plan, opened, options.Stop, false)) {
        return std::move(*cut);
    }
    return result;
}

}  // namespace

ImportResult RunImportOn(const ImportFields& fields, FileSystem& files, ImportFeedback& feedback,
                         const RunOptions& options) {
    const FieldReading reading = ReadFieldTexts(fields);
    feedback.SetSize2Text(reading.Size2Text);
    const BusyPointer busy(feedback);
    // Kept outside the guarded call, so what was done about an interrupted import is reported even
    // when a later step fails.
    std::vector<std::string> notices;
    ImportResult result = Guarded([&] { return OpenPlanAndApply(reading, files, options, feedback, notices); });
    TellUser(feedback, result, notices);
    return result;
}

std::variant<Recovery, ImportError> RunRecoveryOn(const std::filesystem::path& path, FileSystem& files,
                                                  ImportFeedback& feedback, std::chrono::milliseconds lockWait,
                                                  const StopRequest* stop) {
    const BusyPointer busy(feedback);
    const NamedFile target = DescribeFile("File2", path);
    auto result = Guarded([&]() -> std::variant<Recovery, ImportError> {
        auto opening = OpenAndLockTarget(path, files, lockWait, stop);
        if (auto* refused = std::get_if<ImportError>(&opening)) {
            return std::move(*refused);
        }
        const RunFile& file = std::get<RunFile>(opening);
        // OpenAndLockTarget has already turned its own access errors into refusals; this catches
        // those of the recovery, where the target can still be named.
        try {
            return RecoverTarget(*file.Handle, file.Resolved, target, files, stop);
        } catch (const FileAccessError& error) {
            return FileAccessRefusal(target, error);
        }
    });
    TellUser(feedback, result);
    return result;
}

}  // namespace pellux
