/*
 * Settles a journal left by an earlier run, so that the target ends up either as it was or with
 * its change completed. RecoverTarget reads the journal and then, by its state, the target's
 * identity and the commit marker, picks one outcome. The journal is removed only once the target
 * needs nothing more from it, so a failure before that leaves it for another run.
 * RefuseWhileJournal changes nothing and only tests whether a journal exists.
 */
#include "engine/write/Recovery.h"

#include "engine/write/ApplyImport.h"
#include "engine/write/CommitMarker.h"
#include "engine/write/Journal.h"

#include <exception>
#include <memory>
#include <utility>

namespace pellux {

std::variant<Recovery, ImportError> RecoverTarget(FileHandle& target, const std::filesystem::path& resolved,
                                                  const NamedFile& shown, FileSystem& files) {
    const std::filesystem::path journalPath = JournalPathFor(resolved);
    try {
        if (!files.IdentityOf(journalPath)) {
            return Recovery{};
        }
        const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
        const std::span<std::uint8_t> buffer(storage.get(), CopyChunkBytes);
        std::unique_ptr<FileHandle> journal = files.OpenRead(journalPath);
        // Closed first: Windows removes no name while a handle holds it.
        const auto removeJournal = [&](RecoveryOutcome outcome, std::string notice) {
            journal.reset();
            files.Remove(journalPath);
            files.SyncFolder(journalPath.parent_path());
            return Recovery{outcome, std::move(notice)};
        };
        const JournalContent content = ReadJournal(*journal, buffer);
        switch (content.State) {
            case JournalState::Partial:
                // The target needs no repair: RunJournaled starts its change only after
                // WriteJournal has returned.
                return removeJournal(RecoveryOutcome::PartialRemoved, PartialJournalNotice(shown));
            case JournalState::Damaged:
                return DamagedJournalError(shown, journalPath, content.Problem);
            case JournalState::Complete:
                break;
        }
        const FileIdentity identity = target.Identity();
        // Compared by identity, not path: another file may have taken the target's name since, and
        // the saved bytes must not be written into it.
        if (content.Target.Identity != identity) {
            return ForeignJournalError(shown, journalPath, content.Target.Path);
        }
        // Tested before any rollback, which would otherwise take one target of a committed batch
        // back to its old bytes.
        if (!content.Target.CommitMarker.empty() && files.IdentityOf(content.Target.CommitMarker)) {
            // The batch stands. Of a batch's undo, the cut may not be made
            // yet: it comes only after the marker.
            if (content.Target.CutTo && target.Size() > *content.Target.CutTo) {
                // With CutTo 100, a target of 140 bytes is cut to 100, and one already at 100 is
                // left alone. The sync comes before the journal's removal, since the journal holds
                // the length still to be cut to.
                target.Resize(*content.Target.CutTo);
                target.Sync();
            }
            Recovery finished =
                removeJournal(RecoveryOutcome::FinishedBatch,
                              FinishedBatchNotice(shown, content.Target.OfUndo ? WriteStep::Undo : WriteStep::Import));
            // Only after the journal is gone: a journal that outlived its marker would be taken
            // for an uncommitted step and rolled back.
            RemoveCommitMarkerIfDone(files, content.Target.CommitMarker);
            return finished;
        }
        if (CutWasMade(content, target)) {
            return removeJournal(RecoveryOutcome::UndoFinished, FinishedUndoNotice(shown));
        }
        // Returning here skips removeJournal, so the saved bytes stay available for another
        // attempt.
        if (auto failed = RollBack(content, *journal, target, buffer)) {
            return RecoveryFailedError(shown, *failed);
        }
        return removeJournal(RecoveryOutcome::RolledBack,
                             content.Target.OfUndo ? UndoRolledBackNotice(shown) : UndoneNotice(shown));
    } catch (const FileAccessError& error) {
        return RecoveryFailedError(shown, DescribeJournal(error.Path).Shown + ": " + error.Reason);
    } catch (const std::exception& error) {
        // The journal stays, whatever stopped the undo, and the next run finishes it.
        return RecoveryFailedError(shown, error.what());
    }
}

// Any journal refuses the run, even a partial one, because its content is not read here.
std::optional<ImportError> RefuseWhileJournal(const std::filesystem::path& resolved, const NamedFile& shown,
                                              const std::filesystem::path& path, FileSystem& files) {
    const std::filesystem::path journalPath = JournalPathFor(resolved);
    try {
        if (files.IdentityOf(journalPath)) {
            return JournalBlocksDryRunError(shown, journalPath, path);
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(shown, error.Reason);
    }
    return std::nullopt;
}

}  // namespace pellux
