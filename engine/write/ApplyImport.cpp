#include "engine/write/ApplyImport.h"

#include "engine/block/StoredLength.h"
#include "engine/write/ByteRange.h"
#include "engine/write/ChunkedCopy.h"
#include "engine/write/TargetBackup.h"

#include <exception>
#include <memory>
#include <vector>

namespace pellux {

namespace {

// A piece of the block and where in the target it goes.
struct BlockPiece {
    ByteRange InTarget;
    std::span<const std::uint8_t> Bytes;
};

// The block minus whatever the region covers: the region is written first
// (see ApplyImport) but must still win over the block where they overlap.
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

[[nodiscard]] std::string FieldOf(const ImportPlan& plan, const std::filesystem::path& path) {
    if (path == plan.Target) {
        return DescribeFile("File2", path);
    }
    if (path == plan.Source) {
        return DescribeFile("File1", path);
    }
    return DescribeFile("the backup", path);
}

}  // namespace

std::optional<ImportError> ApplyImport(const ImportPlan& plan, FileSystem& files, std::uint64_t backupInMemoryBytes) {
    const std::string target = DescribeFile("File2", plan.Target);
    std::unique_ptr<FileHandle> targetFile;
    std::unique_ptr<FileHandle> sourceFile;
    std::uint64_t targetLength = 0;
    try {
        targetFile = files.OpenUpdate(plan.Target);
        targetLength = targetFile->Size();
        // One file: read through the one handle, so every read sees the writes before it.
        if (!plan.SameFile) {
            sourceFile = files.OpenRead(plan.Source);
            // Opened anew for the region: one emptied since the plan ends the
            // run as an empty one does at the start.
            if (sourceFile->Size() == 0) {
                return EmptyFileError();
            }
        }
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(FieldOf(plan, error.Path), error.Reason);
    }
    FileHandle& source = plan.SameFile ? *targetFile : *sourceFile;
    // Left uninitialised: every byte is read into before it is written out.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
    const std::span<std::uint8_t> buffer(storage.get(), CopyChunkBytes);

    // Region first, while the source still holds what it held when planned;
    // then the block where the region does not cover it; the length last.
    const ByteRange region{ToOffset(plan.RegionTo), plan.RegionBytes};
    const ByteRange regionSource{ToOffset(plan.RegionFrom), plan.RegionBytes};
    const std::vector<BlockPiece> blockPieces = BlockOutsideRegion(plan, region);
    const ByteRange length{StoredLengthOffset, plan.NewLengthBytes.size()};

    std::vector<ByteRange> overwritten{region, length};
    for (const BlockPiece& piece : blockPieces) {
        overwritten.push_back(piece.InTarget);
    }
    std::optional<TargetBackup> backup;
    try {
        backup.emplace(files, *targetFile, targetLength, overwritten, buffer, backupInMemoryBytes);
    } catch (const FileAccessError& error) {
        return FileAccessRefusal(target, "the bytes it would overwrite could not be saved (" +
                                             FieldOf(plan, error.Path) + ": " + error.Reason + ")");
    }

    std::string failure;
    try {
        const bool overlapsAbove =
            plan.SameFile && region.Offset > regionSource.Offset && region.Offset < regionSource.End();
        CopyChunked(source, regionSource.Offset, plan.SourceLength, *targetFile, region.Offset, region.Size,
                    overlapsAbove, buffer);
        for (const BlockPiece& piece : blockPieces) {
            targetFile->WriteAt(piece.InTarget.Offset, piece.Bytes);
        }
        targetFile->WriteAt(length.Offset, plan.NewLengthBytes);
        return std::nullopt;
    } catch (const FileAccessError& error) {
        failure = FieldOf(plan, error.Path) + ": " + error.Reason;
    } catch (const std::exception& error) {
        // Whatever stopped the writes, the target is put back as it was.
        failure = error.what();
    }

    // Undo through a fresh handle: the failed one is closed first, so nothing
    // it may still hold can land after the restore.
    sourceFile.reset();
    targetFile.reset();
    try {
        const auto restoring = files.OpenUpdate(plan.Target);
        backup->Restore(*restoring, buffer);
    } catch (const FileAccessError& error) {
        return RestoreFailedError(failure, target, error.Reason);
    }
    return WriteFailedError(failure, target);
}

}  // namespace pellux
