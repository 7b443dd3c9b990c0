#include "engine/write/JournaledWrite.h"

#include <exception>
#include <memory>

namespace pellux {

namespace {

// Removes the journal and makes the removal durable. Best effort: a journal
// left behind after a rollback only rolls back once more what already is.
void RemoveJournal(FileSystem& files, const std::filesystem::path& journal) noexcept {
    try {
        files.Remove(journal);
        files.SyncFolder(journal.parent_path());
    } catch (const std::exception&) {
        // See above.
    }
}

// How a rollback went: nothing when the target is back as it was.
struct Rollback {
    std::optional<std::string> NotRestored;
    bool CutMade = false;  // the step had made all its changes: nothing was rolled back
};

// Undoes through the handle that wrote, never by reopening the path: a file
// renamed over the target since must not be touched.
[[nodiscard]] Rollback RollBackStep(const JournaledStep& step, std::unique_ptr<FileHandle>& journal, FileHandle& target,
                                    FileSystem& files, std::span<std::uint8_t> buffer) {
    try {
        if (!journal) {
            journal = files.OpenRead(step.JournalPath);  // closed for a removal that failed
        }
        const JournalContent saved = ReadJournal(*journal, buffer);
        if (saved.State != JournalState::Complete) {
            return {"its journal reads back damaged: " + saved.Problem};
        }
        if (CutWasMade(saved, target)) {
            return {std::nullopt, true};
        }
        return {RollBack(saved, *journal, target, buffer)};
    } catch (const FileAccessError& error) {
        return {step.Describe(error.Path).Shown + ": " + error.Reason};
    } catch (const std::exception& error) {
        return {error.what()};
    }
}

}  // namespace

std::optional<ImportError> RunJournaled(const JournaledStep& step, FileHandle& target, FileSystem& files,
                                        std::span<std::uint8_t> buffer, const StopRequest* stop,
                                        const std::function<void()>& change) {
    std::unique_ptr<FileHandle> journal;
    try {
        journal = WriteJournal(files, step.JournalPath, step.Target, target, step.Saved, buffer, stop);
    } catch (const FileAccessError& error) {
        if (error.Path != step.JournalPath) {
            return FileAccessRefusal(step.Describe(error.Path), error.Reason);
        }
        return JournalNotWrittenError(step.Shown, step.JournalPath.parent_path(), error.Reason);
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "nothing was written");
    }

    std::string failure;
    int stoppedBy = 0;
    try {
        change();
        // Closed first: Windows removes no name while a handle holds it.
        journal.reset();
        files.Remove(step.JournalPath);
    } catch (const FileAccessError& error) {
        failure = step.Describe(error.Path).Shown + ": " + error.Reason;
    } catch (const RunStopped& stopped) {
        stoppedBy = stopped.Signal;
    } catch (const std::exception& error) {
        // Whatever stopped the writes, the target is put back as it was.
        failure = error.what();
    }
    if (failure.empty() && stoppedBy == 0) {
        try {
            files.SyncFolder(step.JournalPath.parent_path());
        } catch (const FileAccessError& error) {
            return NotDurableError(step.Shown, error.Reason, step.Step);
        }
        return std::nullopt;
    }

    const Rollback rollback = RollBackStep(step, journal, target, files, buffer);
    const std::string what = stoppedBy != 0 ? "Stopped by signal " + std::to_string(stoppedBy) : failure;
    if (rollback.CutMade) {
        // The journal stays: the next run finds the cut made and removes it.
        return NotDurableError(step.Shown, what, step.Step);
    }
    if (rollback.NotRestored) {
        return RestoreFailedError(what, step.Shown, *rollback.NotRestored, step.Step);
    }
    journal.reset();
    RemoveJournal(files, step.JournalPath);
    if (stoppedBy != 0) {
        return StoppedError(stoppedBy, step.Shown.Shown + " was restored as it was");
    }
    return WriteFailedError(failure, step.Shown, step.Step);
}

}  // namespace pellux
