#include "engine/journal/JournaledWrite.h"

#include "engine/journal/CommitMarker.h"
#include "engine/journal/DurableFile.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace pellux {

namespace {

// Each target's journal as it is being written, then held open.
struct OpenJournal {
    JournaledTarget* Target = nullptr;
    std::filesystem::path Path;
    std::unique_ptr<FileHandle> Handle;
    bool HasPostImage = false;  // its removal then needs no folder sync (rule 6)
};

// Writes the journal of `target` (see WriteJournal) into `journal.Handle`,
// turning its failures into refusals: nothing of the target has changed yet.
// A failure of another file than the journal (a read of the target) is named
// by `nameOf`.
[[nodiscard]] std::optional<ImportError> WriteJournalOrRefuse(FileSystem& files, OpenJournal& journal,
                                                              std::span<std::uint8_t> buffer, const StopRequest* stop,
                                                              const NameOfFile& nameOf) {
    const JournaledTarget& target = *journal.Target;
    try {
        // One of several targets has none: the commit marker decides.
        std::optional<ImportOutcome> postImage;
        if (target.Journal.CommitMarker.empty() && target.WrittenBytes <= PostImageMaxBytes) {
            postImage = target.PostImage(buffer);
        }
        journal.Handle = WriteJournal(files, journal.Path, target.Journal, *target.Handle, target.Saved, buffer, stop,
                                      postImage ? &*postImage : nullptr);
        journal.HasPostImage = postImage.has_value();
        return std::nullopt;
    } catch (const FileAccessError& error) {
        if (error.Path != journal.Path) {
            return FileAccessRefusal(nameOf(error.Path), error);
        }
        return JournalNotWrittenError(target.Shown, journal.Path.parent_path(), error.Reason);
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "nothing was written");
    }
}

// How the writes of a step ended when they did not all happen: a failure
// (naming the file and the reason) or the signal that stopped them.
struct WriteInterruption {
    std::string Failure;
    int StoppedBy = 0;

    // What stopped the writes, as a message says it.
    [[nodiscard]] std::string What() const { return StoppedBy != 0 ? pellux::StoppedBy(StoppedBy) : Failure; }
};

// Runs `writes`, catching whatever stops them: a failed write, a stop, a
// fault. Returns that, or nothing when they all happened.
[[nodiscard]] std::optional<WriteInterruption> RunWrites(const std::function<void()>& writes,
                                                         const NameOfFile& nameOf) {
    try {
        writes();
        return std::nullopt;
    } catch (const FileAccessError& error) {
        return WriteInterruption{nameOf(error.Path).Shown + ": " + error.Reason, 0};
    } catch (const RunStopped& stopped) {
        return WriteInterruption{{}, stopped.Signal};
    } catch (const std::exception& error) {
        // Whatever stopped the writes, the target is put back as it was.
        return WriteInterruption{error.what(), 0};
    }
}

// The error of an interrupted write once the rollback was tried:
// `notRestored` says why `targets` (a target's name, or BatchTargets())
// could not be put back, when it could not.
[[nodiscard]] ImportError InterruptedError(const WriteInterruption& interruption, const NamedFile& targets,
                                           const std::optional<std::string>& notRestored, WriteStep step) {
    if (notRestored) {
        return RestoreFailedError(interruption.What(), targets, *notRestored, step);
    }
    if (interruption.StoppedBy != 0) {
        return StoppedError(interruption.StoppedBy, targets.Shown + " was restored as it was");
    }
    return WriteFailedError(interruption.Failure, targets, step);
}

// How a rollback from a journal went.
struct RollbackOutcome {
    std::optional<std::string> NotRestored;  // why the target could not be put back; the journal is kept
    bool CutMade = false;  // the write had made its last change, the cut: nothing was rolled back, the journal is kept
};

// Puts the target back as its journal saved it, through the target's own
// handle (never by reopening the path: a file renamed over the target since
// must not be touched), then removes the journal. The journal is read through
// its open handle, or reopened when it was closed. A journal whose cut was
// made is left alone (see CutWasMade): the next run only removes it.
[[nodiscard]] RollbackOutcome RollBackTarget(OpenJournal& journal, FileSystem& files, std::span<std::uint8_t> buffer,
                                             const NameOfFile& nameOf) {
    FileHandle& target = *journal.Target->Handle;
    RollbackOutcome rollback;
    try {
        if (!journal.Handle) {
            journal.Handle = files.OpenRead(journal.Path);  // closed for a removal that failed
        }
        const JournalContent saved = ReadJournal(*journal.Handle, buffer);
        if (saved.State != JournalState::Complete) {
            rollback.NotRestored = "its journal reads back damaged: " + saved.Problem;
        } else if (CutWasMade(saved, target)) {
            rollback.CutMade = true;
        } else {
            rollback.NotRestored = RollBack(saved, *journal.Handle, target, buffer);
        }
    } catch (const FileAccessError& error) {
        rollback.NotRestored = nameOf(error.Path).Shown + ": " + error.Reason;
    } catch (const std::exception& error) {
        rollback.NotRestored = error.what();
    }
    if (!rollback.NotRestored && !rollback.CutMade) {
        // Best effort: a journal left behind after a rollback only rolls back
        // once more what already is.
        journal.Handle.reset();
        RemoveDurablyIfPossible(files, journal.Path);
    }
    return rollback;
}

// Makes the cut of `target`, when its journal has one: its last change.
void MakeCut(const JournaledTarget& target) {
    if (target.Journal.CutTo) {
        target.Handle->Resize(*target.Journal.CutTo);
        target.Handle->Sync();
    }
}

// One target: the removal of its journal decides (no marker). A post-image
// tells a journal that comes back after a power cut from one of an
// interrupted write, so the removal then needs no sync of its own.
[[nodiscard]] std::optional<ImportError> RunAlone(OpenJournal& journal, FileSystem& files,
                                                  std::span<std::uint8_t> buffer, const StopRequest* stop,
                                                  const NameOfFile& nameOf, WriteStep step,
                                                  const std::function<void()>& change) {
    const JournaledTarget& target = *journal.Target;
    const std::optional<WriteInterruption> interrupted = RunWrites(
        [&] {
            change();
            target.Handle->Sync();
            if (target.Journal.CutTo) {
                // The last change, made only once every other is durable.
                StopIfRequested(stop);
                MakeCut(target);
            }
            // Closed first: Windows removes no name while a handle holds it.
            journal.Handle.reset();
            files.Remove(journal.Path);
        },
        nameOf);
    if (!interrupted) {
        if (journal.HasPostImage) {
            return std::nullopt;
        }
        try {
            files.SyncFolder(journal.Path.parent_path());
        } catch (const FileAccessError& error) {
            return NotDurableError(target.Shown, error.Reason, step);
        }
        return std::nullopt;
    }
    const RollbackOutcome rollback = RollBackTarget(journal, files, buffer, nameOf);
    if (rollback.CutMade) {
        // Every change is made; the journal stays, and the next run finds the
        // cut made and only removes it.
        return NotDurableError(target.Shown, interrupted->What(), step);
    }
    return InterruptedError(*interrupted, target.Shown, rollback.NotRestored, step);
}

// Once the marker is durable, every journal only waits to be removed. The
// journals go first, then each of their folders is synced once; the marker
// goes last, and only when every removal was made durable (rule 6).
void RemoveJournalsAndMarker(FileSystem& files, std::vector<OpenJournal>& journals,
                             const std::filesystem::path& marker) {
    bool allRemoved = true;
    std::vector<std::filesystem::path> folders;
    const auto attempt = [&](const auto& step) {
        try {
            step();
        } catch (const std::exception&) {
            // The next run that meets a journal left behind sees the marker
            // and removes it.
            allRemoved = false;
        }
    };
    for (OpenJournal& journal : journals) {
        journal.Handle.reset();
        attempt([&] { files.Remove(journal.Path); });
        if (std::ranges::find(folders, journal.Path.parent_path()) == folders.end()) {
            folders.push_back(journal.Path.parent_path());
        }
    }
    for (const std::filesystem::path& folder : folders) {
        attempt([&] { files.SyncFolder(folder); });
    }
    if (allRemoved) {
        RemoveCommitMarkerIfDone(files, marker, *journals.front().Target->Handle);
    }
}

// Whether a commit marker whose making failed may still be there, whole.
[[nodiscard]] bool CommitMayStand(FileSystem& files, const std::filesystem::path& marker, const OpenJournal& first) {
    try {
        return CheckCommitMarker(files, marker, first.Path, *first.Target->Handle).State != MarkerState::Absent;
    } catch (const std::exception&) {
        return true;
    }
}

// The cuts, made once the marker stands. Returns the first target that could
// not be cut, with the reason; its journal and the marker then stay, and the
// next run into it makes the cut.
[[nodiscard]] std::optional<ImportError> MakeCuts(const std::vector<JournaledTarget>& targets) {
    for (const JournaledTarget& target : targets) {
        try {
            MakeCut(target);
        } catch (const std::exception& error) {
            return UnfinishedCutError(target.Shown, error.what());
        }
    }
    return std::nullopt;
}

// Several targets: they stand or fall together by the commit marker.
[[nodiscard]] std::optional<ImportError> RunTogether(std::vector<JournaledTarget>& targets,
                                                     std::vector<OpenJournal>& journals,
                                                     const std::filesystem::path& marker, FileSystem& files,
                                                     std::span<std::uint8_t> buffer, const NameOfFile& nameOf,
                                                     WriteStep step, const std::function<void()>& change) {
    std::optional<WriteInterruption> interrupted = RunWrites(
        [&] {
            change();
            for (const JournaledTarget& target : targets) {
                target.Handle->Sync();
            }
        },
        nameOf);
    if (!interrupted) {
        std::vector<std::filesystem::path> paths;
        paths.reserve(journals.size());
        for (const OpenJournal& journal : journals) {
            paths.push_back(journal.Path);
        }
        interrupted = RunWrites([&] { WriteCommitMarker(files, marker, paths); }, nameOf);
        if (!interrupted) {
            if (auto unfinished = MakeCuts(targets)) {
                return unfinished;
            }
            RemoveJournalsAndMarker(files, journals, marker);
            return std::nullopt;
        }
        // A marker that failed on the way is removed again; one that could
        // not be may still count (whole, and only its durability in doubt).
        // Then the change stands: every target is written and durable, and
        // rolling some back could leave the others to a recovery that finds
        // the marker and keeps them changed.
        if (CommitMayStand(files, marker, journals.front())) {
            return BatchCommitNotDurableError(interrupted->Failure, step);
        }
    }

    std::optional<std::string> notRestored;
    for (OpenJournal& journal : journals) {
        const RollbackOutcome rollback = RollBackTarget(journal, files, buffer, nameOf);
        if (rollback.NotRestored && !notRestored) {
            notRestored = journal.Target->Shown.Shown + ": " + *rollback.NotRestored;
        }
    }
    return InterruptedError(*interrupted, BatchTargets(), notRestored, step);
}

}  // namespace

NamedFile NameAmong(std::span<const KnownFile> known, const std::filesystem::path& path) {
    for (const KnownFile& file : known) {
        if (file.Path == path) {
            return file.Shown;
        }
    }
    return DescribeJournal(path);
}

std::optional<ImportError> RunJournaled(std::vector<JournaledTarget>& targets, FileSystem& files,
                                        std::span<std::uint8_t> buffer, const StopRequest* stop,
                                        const NameOfFile& nameOf, WriteStep step, const std::function<void()>& change) {
    const bool together = targets.size() > 1;
    const std::filesystem::path marker =
        together ? NewCommitMarkerPath(targets.front().Journal.Path) : std::filesystem::path{};
    std::vector<OpenJournal> journals;
    journals.reserve(targets.size());
    for (JournaledTarget& target : targets) {
        target.Journal.CommitMarker = marker;
        journals.push_back({&target, JournalPathFor(target.Journal.Path), nullptr});
    }
    for (OpenJournal& journal : journals) {
        if (auto refused = WriteJournalOrRefuse(files, journal, buffer, stop, nameOf)) {
            // Those written so far never saw their targets touched.
            for (OpenJournal& written : journals) {
                if (written.Handle) {
                    written.Handle.reset();
                    RemoveDurablyIfPossible(files, written.Path);
                }
            }
            return refused;
        }
    }
    if (!together) {
        return RunAlone(journals.front(), files, buffer, stop, nameOf, step, change);
    }
    return RunTogether(targets, journals, marker, files, buffer, nameOf, step, change);
}

}  // namespace pellux
