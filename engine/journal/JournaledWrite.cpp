#include "engine/journal/JournaledWrite.h"

#include "engine/journal/WriteSteps.h"

#include <memory>
#include <utility>

namespace pellux {

std::optional<ImportError> RunJournaled(const JournaledStep& step, FileHandle& target, FileSystem& files,
                                        std::span<std::uint8_t> buffer, const StopRequest* stop,
                                        const std::function<void()>& change) {
    auto written = WriteJournalOrRefuse(files, step.JournalPath, step.Target, target, step.Saved, buffer, stop,
                                        step.Shown, step.Describe);
    if (auto* refused = std::get_if<ImportError>(&written)) {
        return std::move(*refused);
    }
    std::unique_ptr<FileHandle> journal = std::move(std::get<std::unique_ptr<FileHandle>>(written));

    const std::optional<WriteInterruption> interrupted = RunWrites(
        [&] {
            change();
            // Closed first: Windows removes no name while a handle holds it.
            journal.reset();
            files.Remove(step.JournalPath);
        },
        step.Describe);
    if (!interrupted) {
        try {
            files.SyncFolder(step.JournalPath.parent_path());
        } catch (const FileAccessError& error) {
            return NotDurableError(step.Shown, error.Reason, step.Step);
        }
        return std::nullopt;
    }
    const Rollback rollback =
        UndoFromJournal(std::move(journal), step.JournalPath, target, files, buffer, step.Describe);
    if (rollback.CutMade) {
        // Every change is made; the journal stays, and the next run finds the
        // cut made and only removes it.
        return NotDurableError(step.Shown,
                               interrupted->StoppedBy != 0 ? StoppedBy(interrupted->StoppedBy) : interrupted->Failure,
                               step.Step);
    }
    return InterruptedError(*interrupted, step.Shown, rollback.NotRestored, step.Step);
}

}  // namespace pellux
