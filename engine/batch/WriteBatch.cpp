#include "engine/batch/WriteBatch.h"

#include "engine/write/ApplyImport.h"
#include "engine/write/ByteRange.h"
#include "engine/write/CommitMarker.h"
#include "engine/write/Journal.h"
#include "engine/write/PlannedWrites.h"
#include "engine/write/WriteSteps.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace pellux {

namespace {

// A target of the batch with what its journal saves.
struct TargetJournal {
    const BatchFile* File = nullptr;
    std::vector<ByteRange> Saved;
    std::filesystem::path Path;
    std::unique_ptr<FileHandle> Handle;
};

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

// Every target with the bytes the whole batch overwrites inside its length
// before the batch: later imports may write past that length and back over
// bytes earlier ones wrote, but only what was there before needs saving.
[[nodiscard]] std::vector<TargetJournal> TargetJournals(const std::vector<PlannedWrites>& writes,
                                                        const BatchFiles& opened) {
    std::vector<TargetJournal> journals;
    const std::vector<std::vector<std::size_t>> importsInto = opened.ImportsInto();
    for (std::size_t f = 0; f < opened.Files.size(); ++f) {
        const BatchFile& file = opened.Files[f];
        if (!file.Target) {
            continue;
        }
        std::vector<PlannedWrites> into;
        for (const std::size_t k : importsInto[f]) {
            into.push_back(writes[k]);
        }
        journals.push_back({&file, OverwrittenRanges(into, file.Length), JournalPathFor(file.Resolved), nullptr});
    }
    return journals;
}

// Removes the journals written so far of a batch that never touched its
// targets.
void DropJournals(FileSystem& files, std::vector<TargetJournal>& journals) {
    for (TargetJournal& journal : journals) {
        if (journal.Handle) {
            journal.Handle.reset();
            RemoveJournal(files, journal.Path);
        }
    }
}

// Step 5: once the marker is durable, every journal only waits to be
// removed. The marker goes last, and only when every removal was made
// durable: a journal that came back after a power cut without its marker
// would roll its target back alone.
void RemoveJournalsAndMarker(FileSystem& files, std::vector<TargetJournal>& journals,
                             const std::filesystem::path& marker) {
    bool allRemoved = true;
    for (TargetJournal& journal : journals) {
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
        RemoveCommitMarkerIfDone(files, marker, *journals.front().File->Handle);
    }
}

// Whether a commit marker whose making failed may still be there, whole.
[[nodiscard]] bool CommitMayStand(FileSystem& files, const std::filesystem::path& marker, const TargetJournal& first) {
    try {
        return CheckCommitMarker(files, marker, first.Path, *first.File->Handle).State != MarkerState::Absent;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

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
    std::vector<TargetJournal> journals = TargetJournals(writes, opened);
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
    const std::span<std::uint8_t> buffer(storage.get(), CopyChunkBytes);
    const std::filesystem::path marker = NewCommitMarkerPath(journals.front().File->Resolved);

    const auto nameOf = [&](const std::filesystem::path& path) {
        return NameOf(opened, path);
    };
    for (TargetJournal& journal : journals) {
        const BatchFile& file = *journal.File;
        const JournalTarget saved{file.Resolved, file.Identity, file.Length, false, std::nullopt, marker};
        auto written = WriteJournalOrRefuse(files, journal.Path, saved, *file.Handle, journal.Saved, buffer, stop,
                                            file.Shown(), nameOf);
        if (auto* refused = std::get_if<ImportError>(&written)) {
            DropJournals(files, journals);
            return BatchRefusal{std::nullopt, std::move(*refused)};
        }
        journal.Handle = std::move(std::get<std::unique_ptr<FileHandle>>(written));
    }

    std::optional<std::size_t> writing;  // the import whose writes are under way
    std::optional<WriteInterruption> interrupted = RunWrites(
        [&] {
            for (const TargetJournal& journal : journals) {
                ReserveRanges(*journal.File->Handle, journal.Saved);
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
            for (const TargetJournal& journal : journals) {
                journal.File->Handle->Sync();
            }
        },
        nameOf);
    if (!interrupted) {
        std::vector<std::filesystem::path> paths;
        paths.reserve(journals.size());
        for (const TargetJournal& journal : journals) {
            paths.push_back(journal.Path);
        }
        interrupted = RunWrites([&] { WriteCommitMarker(files, marker, paths); }, nameOf);
        if (!interrupted) {
            RemoveJournalsAndMarker(files, journals, marker);
            return std::nullopt;
        }
        // A marker that failed on the way is removed again; one that could
        // not be may still count (whole, and only its durability in doubt).
        // Then the batch stands: every target is written and durable, and
        // rolling some back could leave the others to a recovery that finds
        // the marker and keeps them imported.
        if (CommitMayStand(files, marker, journals.front())) {
            return BatchRefusal{std::nullopt, BatchCommitNotDurableError(interrupted->Failure)};
        }
    }

    std::optional<std::string> notRestored;
    for (TargetJournal& journal : journals) {
        const Rollback rollback =
            UndoFromJournal(std::move(journal.Handle), journal.Path, *journal.File->Handle, files, buffer, nameOf);
        if (rollback.NotRestored && !notRestored) {
            notRestored = journal.File->Shown().Shown + ": " + *rollback.NotRestored;
        }
    }
    return BatchRefusal{writing, InterruptedError(*interrupted, BatchTargets(), notRestored)};
}

}  // namespace pellux
