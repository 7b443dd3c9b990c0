/*
 * Turns what is thrown around a journaled write into values a caller can act on. An interruption
 * caught while the writes run is kept as data, so that the rollback from the journal can be tried
 * before InterruptedError words the outcome from both results.
 */
#include "engine/journal/WriteSteps.h"

#include <exception>
#include <utility>

namespace pellux {

std::variant<std::unique_ptr<FileHandle>, ImportError> WriteJournalOrRefuse(
    FileSystem& files, const std::filesystem::path& journalPath, const JournalTarget& saved, FileHandle& target,
    const std::vector<ByteRange>& ranges, std::span<std::uint8_t> buffer, const StopRequest* stop,
    const NamedFile& shown, const NameOfFile& nameOf) {
    try {
        return WriteJournal(files, journalPath, saved, target, ranges, buffer, stop);
    } catch (const FileAccessError& error) {
        // The comparison is exact: an error carrying any path but the journal's own, even its
        // folder's, is named through `nameOf`.
        if (error.Path != journalPath) {
            return FileAccessRefusal(nameOf(error.Path), error.Reason);
        }
        return JournalNotWrittenError(shown, journalPath.parent_path(), error.Reason);
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "nothing was written");
    }
}

std::optional<WriteInterruption> RunWrites(const std::function<void()>& writes, const NameOfFile& nameOf) {
    try {
        writes();
        return std::nullopt;
    } catch (const FileAccessError& error) {
        return WriteInterruption{nameOf(error.Path).Shown + ": " + error.Reason, 0};
    } catch (const RunStopped& stopped) {
        // Failure stays empty here; InterruptedError tells a stop from a failure by a nonzero
        // StoppedBy alone.
        return WriteInterruption{{}, stopped.Signal};
    } catch (const std::exception& error) {
        // Whatever stopped the writes, the target is put back as it was.
        return WriteInterruption{error.what(), 0};
    }
}

ImportError InterruptedError(const WriteInterruption& interruption, const NamedFile& targets,
                             const std::optional<std::string>& notRestored, WriteStep step) {
    const int signal = interruption.StoppedBy;
    // A failed restore outranks the stop or failure that led to it, which is then passed on only
    // as the cause.
    if (notRestored) {
        const std::string what = signal != 0 ? StoppedBy(signal) : interruption.Failure;
        return RestoreFailedError(what, targets, *notRestored, step);
    }
    if (signal != 0) {
        return StoppedError(signal, targets.Shown + " was restored as it was");
    }
    return WriteFailedError(interruption.Failure, targets, step);
}

Rollback UndoFromJournal(std::unique_ptr<FileHandle> journal, const std::filesystem::path& journalPath,
                         FileHandle& target, FileSystem& files, std::span<std::uint8_t> buffer,
                         const NameOfFile& nameOf) {
    Rollback rollback;
    try {
        if (!journal) {
            journal = files.OpenRead(journalPath);  // closed for a removal that failed
        }
        // The journal is read back and its state checked before RollBack is called, so a damaged
        // one changes nothing in the target.
        const JournalContent saved = ReadJournal(*journal, buffer);
        if (saved.State != JournalState::Complete) {
            rollback.NotRestored = "its journal reads back damaged: " + saved.Problem;
        } else if (CutWasMade(saved, target)) {
            // NotRestored stays empty in this case too, so a caller must look at both fields: only
            // with neither set was the target put back.
            rollback.CutMade = true;
        } else {
            rollback.NotRestored = RollBack(saved, *journal, target, buffer);
        }
    } catch (const FileAccessError& error) {
        rollback.NotRestored = nameOf(error.Path).Shown + ": " + error.Reason;
    } catch (const std::exception& error) {
        rollback.NotRestored = error.what();
    }
    // Until the rollback has succeeded the journal is still needed for another try, so a failure
    // above keeps it.
    if (!rollback.NotRestored && !rollback.CutMade) {
        journal.reset();
        RemoveJournal(files, journalPath);
    }
    return rollback;
}

void RemoveJournal(FileSystem& files, const std::filesystem::path& journal) {
    try {
        // The folder is synced after the removal, as the sync is what makes the vanished name last
        // through a crash.
        files.Remove(journal);
        files.SyncFolder(journal.parent_path());
    } catch (const std::exception&) {
        // See the declaration.
    }
}

}  // namespace pellux
