#include "engine/write/WritePlanned.h"

#include "engine/write/CopyRange.h"

namespace pellux {

void ReserveRanges(FileHandle& target, const std::vector<ByteRange>& ranges) {
    for (const ByteRange& range : ranges) {
        target.Allocate(range.Offset, range.Size);
    }
}

void WritePlanned(const ImportPlan& plan, const PlannedWrites& writes, FileHandle& source, FileHandle& target,
                  std::span<std::uint8_t> buffer, const StopRequest* stop, CopyProgress* progress) {
    // The file system copies the region itself where it can: inside the
    // kernel, without the bytes passing through this process, or by sharing
    // the source's disk blocks on a file system that can.
    CopyRange(source, writes.RegionSource.Offset, plan.SourceLength, target, writes.Region.Offset, writes.Region.Size,
              plan.SameFile, buffer, stop, CopyStepBytes, progress);
    for (const BlockPiece& piece : writes.Block) {
        StopIfRequested(stop);
        target.WriteAt(piece.InTarget.Offset, piece.Bytes);
    }
    StopIfRequested(stop);
    target.WriteAt(writes.Length.Offset, plan.NewLengthBytes);
}

}  // namespace pellux
