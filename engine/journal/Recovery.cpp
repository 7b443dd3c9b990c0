#include "engine/journal/Recovery.h"

#include "engine/CopyBuffer.h"
#include "engine/journal/CommitMarker.h"
#include "engine/journal/DurableFile.h"
#include "engine/journal/Journal.h"
#include "engine/journal/LeftFile.h"

#include <exception>
#include <memory>
#include <utility>

namespace pellux {

namespace {

// The journal of the target, opened without following a link, when it is
// one this user's run left; null when there is none.
[[nodiscard]] std::variant<std::unique_ptr<FileHandle>, ImportError> OpenTrustedJournal(
    FileHandle& target, const std::filesystem::path& journalPath, const NamedFile& shown, FileSystem& files) {
    try {
        std::unique_ptr<FileHandle> journal = files.OpenLeftFile(journalPath);
        if (journal) {
            if (auto distrust = WhyNotTrusted(*journal, target)) {
                return UntrustedJournalError(shown, journalPath, *distrust);
            }
        }
        return journal;
    } catch (const FileAccessError& error) {
        // A folder, pipe, socket, device or link where the journal would be:
        // no import of ours left that.
        return UntrustedJournalError(shown, journalPath, error.Reason);
    }
}

// RecoverTarget's dealing with the journal of `target`, if there is one.
[[nodiscard]] std::variant<Recovery, ImportError> RecoverFromJournal(FileHandle& target,
                                                                     const std::filesystem::path& resolved,
                                                                     const NamedFile& shown, FileSystem& files,
                                                                     const StopRequest* stop) {
    const std::filesystem::path journalPath = JournalPathFor(resolved);
    auto opened = OpenTrustedJournal(target, journalPath, shown, files);
    if (auto* refused = std::get_if<ImportError>(&opened)) {
        return std::move(*refused);
    }
    std::unique_ptr<FileHandle> journal = std::move(std::get<std::unique_ptr<FileHandle>>(opened));
    if (!journal) {
        return Recovery{};
    }
    try {
        const CopyBuffer storage;
        const std::span<std::uint8_t> buffer = storage.Bytes();
        std::filesystem::path marker;  // a batch's journal's, once it is read
        // Closed first: Windows removes no name while a handle holds it.
        const auto removeJournal = [&](RecoveryOutcome outcome, std::string notice) {
            journal.reset();
            RemoveDurably(files, journalPath);
            // Its batch's marker goes with the last journal it vouches for,
            // and one cut short (it never vouched for any) with this one.
            // Nothing outside the target's own folder is removed: a marker
            // beside another target is left to that target's run.
            if (!marker.empty() && marker.parent_path() == journalPath.parent_path()) {
                RemoveCommitMarkerIfDone(files, marker, target);
            }
            return Recovery{outcome, std::move(notice)};
        };
        // Every byte a journal of this file saves lies within the file as it
        // is now (an import only lengthens its target, an undo cuts below its
        // saved bytes), so a larger one is refused before it is read.
        const JournalContent content = ReadJournal(*journal, buffer, SavedBytesKind::Journal, {target.Size(), stop});
        switch (content.State) {
            case JournalState::Partial:
                return removeJournal(RecoveryOutcome::PartialRemoved, PartialJournalNotice(shown));
            case JournalState::Damaged:
                return DamagedJournalError(shown, journalPath, content.Problem);
            case JournalState::Complete:
                break;
        }
        if (auto other = MadeForAnotherFile(content, target, buffer, stop)) {
            return ForeignJournalError(shown, journalPath, content.Target.Path, *other);
        }
        marker = content.Target.CommitMarker;
        if (!marker.empty()) {
            const MarkerCheck check = CheckCommitMarker(files, marker, journalPath, target);
            if (check.State == MarkerState::Untrusted) {
                return UntrustedMarkerError(shown, journalPath, marker, check.Reason);
            }
            if (check.State == MarkerState::Stands) {
                // The batch stands. Of a batch's undo, the cut may not be
                // made yet: it comes only after the marker.
                if (content.Target.CutTo && target.Size() > *content.Target.CutTo) {
                    target.Resize(*content.Target.CutTo);
                    target.Sync();
                }
                return removeJournal(
                    RecoveryOutcome::FinishedBatch,
                    FinishedBatchNotice(shown, content.Target.OfUndo ? WriteStep::Undo : WriteStep::Import));
            }
        }
        // A write of one target that had finished: a power cut brought its
        // journal back, its removal not being made durable (JournaledWrite.h,
        // rules 6 and 8). The target is synced first: a run killed after its
        // last write may have left its bytes in the page cache only.
        if (WriteFinished(content, target, buffer, stop)) {
            target.Sync();
            if (content.Target.OfUndo) {
                return removeJournal(RecoveryOutcome::UndoFinished, FinishedUndoNotice(shown));
            }
            return removeJournal(RecoveryOutcome::ImportFinished, FinishedImportNotice(shown));
        }
        if (CutWasMade(content, target)) {
            return removeJournal(RecoveryOutcome::UndoFinished, FinishedUndoNotice(shown));
        }
        if (auto failed = RollBack(content, *journal, target, buffer)) {
            return RecoveryFailedError(shown, *failed);
        }
        return removeJournal(RecoveryOutcome::RolledBack,
                             content.Target.OfUndo
                                 ? UndoRolledBackNotice(shown)
                                 : UndoneNotice(shown, SavedByteCount(content), content.Target.OldLength));
    } catch (const FileAccessError& error) {
        return RecoveryFailedError(shown, DescribeJournal(error.Path).Shown + ": " + error.Reason);
    } catch (const std::exception& error) {
        // The journal stays, whatever stopped the rollback, and the next run finishes it.
        return RecoveryFailedError(shown, error.what());
    }
}

}  // namespace

std::variant<Recovery, ImportError> RecoverTarget(FileHandle& target, const std::filesystem::path& resolved,
                                                  const NamedFile& shown, FileSystem& files, const StopRequest* stop) {
    std::variant<Recovery, ImportError> recovered = RecoverFromJournal(target, resolved, shown, files, stop);
    if (std::holds_alternative<Recovery>(recovered)) {
        RemoveMarkersLeftBeside(files, resolved, target);
    }
    return recovered;
}

std::optional<ImportError> RefuseWhileJournal(FileHandle& target, const std::filesystem::path& resolved,
                                              const NamedFile& shown, const std::filesystem::path& path,
                                              FileSystem& files) {
    const std::filesystem::path journalPath = JournalPathFor(resolved);
    auto opened = OpenTrustedJournal(target, journalPath, shown, files);
    if (auto* refused = std::get_if<ImportError>(&opened)) {
        return std::move(*refused);
    }
    if (std::get<std::unique_ptr<FileHandle>>(opened)) {
        return JournalBlocksDryRunError(shown, journalPath, path);
    }
    return std::nullopt;
}

std::optional<ImportError> RecoverBeforeRun(FileHandle& target, const std::filesystem::path& resolved,
                                            const NamedFile& shown, const std::filesystem::path& path, bool dry,
                                            FileSystem& files, const StopRequest* stop,
                                            std::vector<std::string>& notices) {
    if (dry) {
        return RefuseWhileJournal(target, resolved, shown, path, files);
    }
    auto recovered = RecoverTarget(target, resolved, shown, files, stop);
    if (auto* error = std::get_if<ImportError>(&recovered)) {
        return std::move(*error);
    }
    if (auto& recovery = std::get<Recovery>(recovered); !recovery.Notice.empty()) {
        notices.push_back(std::move(recovery.Notice));
    }
    return std::nullopt;
}

}  // namespace pellux
