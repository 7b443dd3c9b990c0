#include "engine/batch/WriteBatch.h"

#include "engine/CopyBuffer.h"
#include "engine/write/WritePlanned.h"
#include "engine/ByteRange.h"
#include "engine/journal/CommitMarker.h"
#include "engine/journal/Journal.h"
#include "engine/plan/PlannedWrites.h"
#include "engine/journal/WriteSteps.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace pellux {

namespace {

[[nodiscard]] NamedFile NameOf(const BatchFiles& opened, const std::filesystem::path& path) {
    for (const BatchFile& file : opened.Files) {
        if (file.Path == path) {
            return file.Shown();
        }
    }
    return DescribeJournal(path);
}

[[nodiscard]] std::optional<BatchRefusal> CheckUnchanged(const BatchFiles& opened, FileSystem& files) {
    for (const BatchFile& file : opened.Files) {
        try {
            if (files.IdentityOf(file.Path) != file.Identity || file.Handle->Identity() != file.Identity ||
                file.Handle->Size() != file.Length) {
                return BatchRefusal{file.FirstImport, ChangedSinceReadError(file.Shown())};
            }
        } catch (const FileAccessError& error) {
            return BatchRefusal{file.FirstImport, FileAccessRefusal(file.Shown(), error.Reason)};
        }
    }
    return std::nullopt;
}

// Each target's journal as it is being written, then held open.
struct OpenJournal {
    BatchTarget* Target = nullptr;
    std::filesystem::path Path;
    std::unique_ptr<FileHandle> Handle;
};

// Removes the journals written so far of a batch that never touched its
// targets.
void DropJournals(FileSystem& files, std::vector<OpenJournal>& journals) {
    for (OpenJournal& journal : journals) {
        if (journal.Handle) {
            journal.Handle.reset();
            RemoveJournal(files, journal.Path);
        }
    }
}

// Once the marker is durable, every journal only waits to be removed. The
// marker goes last, and only when every removal was made durable: a journal
// that came back after a power cut without its marker would roll its target
// back alone.
void RemoveJournalsAndMarker(FileSystem& files, std::vector<OpenJournal>& journals,
                             const std::filesystem::path& marker) {
    bool allRemoved = true;
    for (OpenJournal& journal : journals) {
        try {
            journal.Handle.reset();
            files.Remove(journal.Path);
            files.SyncFolder(journal.Path.parent_path());
        } catch (const std::exception&) {
            // The next run that meets it sees the marker and removes it.
            allRemoved = false;
        }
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

// The cuts of a batch's undo, made once the marker stands: a cut cannot be
// rolled back (the bytes past it are not saved), so none is made before the
// batch is sure to stand. Returns the first target that could not be cut,
// with the reason; its journal and the marker then stay, and the next run
// into it makes the cut.
[[nodiscard]] std::optional<ImportError> MakeCuts(std::vector<BatchTarget>& targets) {
    for (BatchTarget& target : targets) {
        if (!target.Journal.CutTo) {
            continue;
        }
        try {
            target.Handle->Resize(*target.Journal.CutTo);
            target.Handle->Sync();
        } catch (const std::exception& error) {
            return UnfinishedCutError(target.Shown, error.what());
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<ByteRange> SavedByBatch(const std::vector<PlannedWrites>& writes, const std::vector<std::size_t>& into,
                                    std::uint64_t length) {
    std::vector<PlannedWrites> writesInto;
    writesInto.reserve(into.size());
    for (const std::size_t k : into) {
        writesInto.push_back(writes[k]);
    }
    return OverwrittenRanges(writesInto, length);
}

std::optional<ImportError> RunBatchJournaled(std::vector<BatchTarget>& targets, FileSystem& files,
                                             std::span<std::uint8_t> buffer, const StopRequest* stop,
                                             const NameOfFile& nameOf, WriteStep step,
                                             const std::function<void()>& change) {
    const std::filesystem::path marker = NewCommitMarkerPath(targets.front().Journal.Path);
    std::vector<OpenJournal> journals;
    for (BatchTarget& target : targets) {
        target.Journal.CommitMarker = marker;
        journals.push_back({&target, JournalPathFor(target.Journal.Path), nullptr});
    }
    for (OpenJournal& journal : journals) {
        const BatchTarget& target = *journal.Target;
        auto written = WriteJournalOrRefuse(files, journal.Path, target.Journal, *target.Handle, target.Saved, buffer,
                                            stop, target.Shown, nameOf);
        if (auto* refused = std::get_if<ImportError>(&written)) {
            DropJournals(files, journals);
            return std::move(*refused);
        }
        journal.Handle = std::move(std::get<std::unique_ptr<FileHandle>>(written));
    }

    std::optional<WriteInterruption> interrupted = RunWrites(
        [&] {
            change();
            for (const OpenJournal& journal : journals) {
                journal.Target->Handle->Sync();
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
        const Rollback rollback =
            UndoFromJournal(std::move(journal.Handle), journal.Path, *journal.Target->Handle, files, buffer, nameOf);
        if (rollback.NotRestored && !notRestored) {
            notRestored = journal.Target->Shown.Shown + ": " + *rollback.NotRestored;
        }
    }
    return InterruptedError(*interrupted, BatchTargets(), notRestored, step);
}

std::optional<BatchRefusal> WriteBatch(const std::vector<ImportPlan>& plans, const BatchFiles& opened,
                                       FileSystem& files, const StopRequest* stop, CopyProgress* progress) {
    if (auto changed = CheckUnchanged(opened, files)) {
        return changed;
    }
    std::vector<PlannedWrites> writes;
    writes.reserve(plans.size());
    for (const ImportPlan& plan : plans) {
        writes.push_back(WritesOf(plan));
    }
    std::vector<BatchTarget> targets;
    const std::vector<std::vector<std::size_t>> importsInto = opened.ImportsInto();
    for (std::size_t f = 0; f < opened.Files.size(); ++f) {
        const BatchFile& file = opened.Files[f];
        if (file.Target) {
            targets.push_back({file.Handle.get(),
                               {file.Resolved, file.Identity, file.Length, false, std::nullopt, {}},
                               SavedByBatch(writes, importsInto[f], file.Length),
                               file.Shown()});
        }
    }
    const CopyBuffer storage;
    const std::span<std::uint8_t> buffer = storage.Bytes();

    std::optional<std::size_t> writing;  // the import whose writes are under way
    auto failed = RunBatchJournaled(
        targets, files, buffer, stop, [&](const std::filesystem::path& path) { return NameOf(opened, path); },
        WriteStep::Import,
        [&] {
            for (const BatchTarget& target : targets) {
                ReserveRanges(*target.Handle, target.Saved);
            }
            // The last import's length is the last write: a stop asked for
            // from then on lets the batch finish.
            for (std::size_t k = 0; k < plans.size(); ++k) {
                writing = k;
                const BatchFiles::Uses uses = opened.OfImport[k];
                WritePlanned(plans[k], writes[k], *opened.Files[uses.Source].Handle, *opened.Files[uses.Target].Handle,
                             buffer, stop, progress);
            }
            writing.reset();
        });
    if (failed) {
        // A commit that may stand names no import: every write was made.
        return BatchRefusal{writing, std::move(*failed)};
    }
    return std::nullopt;
}

}  // namespace pellux
