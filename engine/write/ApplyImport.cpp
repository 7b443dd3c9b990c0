#include "engine/write/ApplyImport.h"

#include "engine/block/StoredLength.h"
#include "engine/write/ByteRange.h"
#include "engine/write/ChunkedCopy.h"
#include "engine/write/Journal.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace pellux {

namespace {

// A piece of the block and where in the target it goes.
struct BlockPiece {
    ByteRange InTarget;
    std::span<const std::uint8_t> Bytes;
};

// Where each write of a plan goes, in the order they are made: the region
// first, while the source still holds what it held when planned; then the
// block where the region does not cover it; the length last.
struct PlannedWrites {
    ByteRange Region;
    ByteRange RegionSource;
    std::vector<BlockPiece> Block;
    ByteRange Length;

    [[nodiscard]] std::vector<ByteRange> Ranges() const {
        std::vector<ByteRange> ranges{Region, Length};
        for (const BlockPiece& piece : Block) {
            ranges.push_back(piece.InTarget);
        }
        return ranges;
    }
};

// The block minus whatever the region covers: the region is written first
// but must still win over the block where they overlap.
[[nodiscard]] std::vector<BlockPiece> BlockOutsideRegion(const ImportPlan& plan, ByteRange region) {
    const ByteRange block{ToOffset(plan.BlockAt), plan.Block.size()};
    const std::span<const std::uint8_t> bytes = plan.Block;
    std::vector<BlockPiece> pieces;
    const auto take = [&](std::uint64_t first, std::uint64_t end) {
        if (first < end) {
            pieces.push_back(
                {{first, end - first},
                 bytes.subspan(static_cast<std::size_t>(first - block.Offset), static_cast<std::size_t>(end - first))});
        }
    };
    take(block.Offset, std::min(block.End(), region.Offset));
    take(std::max(block.Offset, region.End()), block.End());
    return pieces;
}

[[nodiscard]] PlannedWrites WritesOf(const ImportPlan& plan) {
    PlannedWrites writes;
    writes.Region = {ToOffset(plan.RegionTo), plan.RegionBytes};
    writes.RegionSource = {ToOffset(plan.RegionFrom), plan.RegionBytes};
    writes.Block = BlockOutsideRegion(plan, writes.Region);
    writes.Length = {StoredLengthOffset, plan.NewLengthBytes.size()};
    return writes;
}

// The bytes a plan's writes overwrite inside the target's old length.
[[nodiscard]] std::vector<ByteRange> OverwrittenRanges(const ImportPlan& plan, const PlannedWrites& writes) {
    std::vector<ByteRange> within;
    for (const ByteRange& range : writes.Ranges()) {
        within.push_back(ClipBelow(range, plan.TargetLength));
    }
    return MergeRanges(std::move(within));
}

[[nodiscard]] NamedFile FieldOf(const ImportPlan& plan, const std::filesystem::path& path) {
    if (path == plan.Target) {
        return DescribeFile("File2", path);
    }
    if (path == plan.Source) {
        return DescribeFile("File1", path);
    }
    return DescribeJournal(path);
}

// Whether `file` at `path` is still the file the plan read, `length` (its
// length now) as long as it was.
[[nodiscard]] bool Unchanged(FileSystem& files, const std::filesystem::path& path, FileHandle& file,
                             std::uint64_t length, FileIdentity planned, std::uint64_t plannedLength) {
    const FileIdentity identity = file.Identity();
    return identity == planned && files.IdentityOf(path) == identity && length == plannedLength;
}

[[nodiscard]] std::optional<ImportError> CheckUnchanged(const ImportPlan& plan, const ImportFiles& opened,
                                                        FileSystem& files) {
    try {
        if (plan.SameFile != opened.SameFile() || !Unchanged(files, plan.Target, *opened.Target, opened.Target->Size(),
                                                             plan.TargetIdentity, plan.TargetLength)) {
            return ChangedSinceReadError(DescribeFile("File2", plan.Target));
        }
        if (opened.Source) {
            // Read once: an emptied source is told apart from one that changed otherwise.
            const std::uint64_t length = opened.Source->Size();
            if (length == 0) {
                return EmptyFileError("File1");
            }
            if (!Unchanged(files, plan.Source, *opened.Source, length, plan.SourceIdentity, plan.SourceLength)) {
                return ChangedSinceReadError(DescribeFile("File1", plan.Source));
            }
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(FieldOf(plan, error.Path), error.Reason);
    }
    return std::nullopt;
}

// Steps 3 and 4: reserve, write, make durable. Throws on any failure.
// `overwritten` (the bytes saved in the journal) is reserved first: a hole
// there, in a sparse target, would otherwise take new space when an undo
// writes its zeros back after a write that failed for want of space. Past
// the old length an undo only cuts, so that part needs no reserving.
void WriteTarget(const ImportPlan& plan, const PlannedWrites& writes, const std::vector<ByteRange>& overwritten,
                 const ImportFiles& opened, std::span<std::uint8_t> buffer, const StopRequest* stop,
                 CopyProgress* progress) {
    FileHandle& target = *opened.Target;
    for (const ByteRange& range : overwritten) {
        target.Allocate(range.Offset, range.Size);
    }
    // The file system copies the region itself where it can: inside the
    // kernel, without the bytes passing through this process, or by sharing
    // the source's disk blocks on a file system that can.
    CopyRange(opened.SourceFile(), writes.RegionSource.Offset, plan.SourceLength, target, writes.Region.Offset,
              writes.Region.Size, plan.SameFile, buffer, stop, CopyStepBytes, progress);
    for (const BlockPiece& piece : writes.Block) {
        StopIfRequested(stop);
        target.WriteAt(piece.InTarget.Offset, piece.Bytes);
    }
    StopIfRequested(stop);
    // The last write: a stop asked for from here on lets the run finish.
    target.WriteAt(writes.Length.Offset, plan.NewLengthBytes);
    target.Sync();
}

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

}  // namespace

std::optional<ImportError> ApplyImport(const ImportPlan& plan, const ImportFiles& opened, FileSystem& files,
                                       const StopRequest* stop, CopyProgress* progress) {
    if (auto changed = CheckUnchanged(plan, opened, files)) {
        return changed;
    }
    const NamedFile target = DescribeFile("File2", plan.Target);
    const PlannedWrites writes = WritesOf(plan);
    // Left uninitialised: every byte is read into before it is written out.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
    const std::span<std::uint8_t> buffer(storage.get(), CopyChunkBytes);

    const std::filesystem::path journalPath = JournalPathFor(opened.ResolvedTarget);
    const std::vector<ByteRange> overwritten = OverwrittenRanges(plan, writes);
    std::unique_ptr<FileHandle> journal;
    try {
        journal = WriteJournal(files, journalPath, {opened.ResolvedTarget, plan.TargetIdentity, plan.TargetLength},
                               *opened.Target, overwritten, buffer, stop);
    } catch (const FileAccessError& error) {
        if (error.Path == plan.Target) {
            return FileAccessRefusal(target, error.Reason);
        }
        return JournalNotWrittenError(target, journalPath.parent_path(), error.Reason);
    } catch (const RunStopped& stopped) {
        return StoppedError(stopped.Signal, "nothing was written");
    }

    std::string failure;
    int stoppedBy = 0;
    try {
        WriteTarget(plan, writes, overwritten, opened, buffer, stop, progress);
        // Closed first: Windows removes no name while a handle holds it.
        journal.reset();
        files.Remove(journalPath);
    } catch (const FileAccessError& error) {
        failure = FieldOf(plan, error.Path).Shown + ": " + error.Reason;
    } catch (const RunStopped& stopped) {
        stoppedBy = stopped.Signal;
    } catch (const std::exception& error) {
        // Whatever stopped the writes, the target is put back as it was.
        failure = error.what();
    }
    if (failure.empty() && stoppedBy == 0) {
        try {
            files.SyncFolder(journalPath.parent_path());
        } catch (const FileAccessError& error) {
            return NotDurableError(target, error.Reason);
        }
        return std::nullopt;
    }

    // Undo through the handle that wrote, never by reopening the path: a file
    // renamed over the target since must not be touched.
    std::optional<std::string> notRestored;
    try {
        if (!journal) {
            journal = files.OpenRead(journalPath);  // closed for a removal that failed
        }
        const JournalContent saved = ReadJournal(*journal, buffer);
        notRestored = saved.State == JournalState::Complete ? RollBack(saved, *journal, *opened.Target, buffer)
                                                            : "its journal reads back damaged: " + saved.Problem;
    } catch (const FileAccessError& error) {
        notRestored = FieldOf(plan, error.Path).Shown + ": " + error.Reason;
    } catch (const std::exception& error) {
        notRestored = error.what();
    }
    const std::string what = stoppedBy != 0 ? "Stopped by signal " + std::to_string(stoppedBy) : failure;
    if (notRestored) {
        return RestoreFailedError(what, target, *notRestored);
    }
    journal.reset();
    RemoveJournal(files, journalPath);
    if (stoppedBy != 0) {
        return StoppedError(stoppedBy, target.Shown + " was restored as it was");
    }
    return WriteFailedError(failure, target);
}

std::optional<ImportError> ApplyImport(const ImportPlan& plan, FileSystem& files, const StopRequest* stop) {
    auto opened = OpenImportFiles(plan.Source, plan.Target, TargetAccess::Update, files, DefaultLockWait);
    if (auto* error = std::get_if<ImportError>(&opened)) {
        return std::move(*error);
    }
    return ApplyImport(plan, std::get<ImportFiles>(opened), files, stop);
}

}  // namespace pellux
