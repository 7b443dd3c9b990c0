/*
 * Copies the ranges that a write is about to overwrite into a scratch file, packed one after the
 * other, and copies them back when the write has to be undone. The constructor must run before the
 * target's first change, and Restore must get a handle to that same target.
 */
#include "engine/TargetBackup.h"

#include "engine/ChunkedCopy.h"

namespace pellux {

TargetBackup::TargetBackup(FileSystem& files, FileHandle& target, std::uint64_t length,
                           const std::vector<ByteRange>& ranges, std::span<std::uint8_t> buffer)
    : length_(length) {
    std::vector<ByteRange> within;
    for (const ByteRange& range : ranges) {
        within.push_back(ClipBelow(range, length));
    }
    std::uint64_t scratchEnd = 0;
    for (const ByteRange& range : MergeRanges(std::move(within))) {
        if (!scratch_) {
            scratch_ = files.CreateScratch();
        }
        CopyChunked(target, range.Offset, length, *scratch_, scratchEnd, range.Size, false, buffer);
        // Merged ranges of 10 and 5 bytes get the scratch offsets 0 and 10, and scratchEnd
        // finishes at 15.
        saved_.push_back({range, scratchEnd});
        scratchEnd += range.Size;
    }
}

void TargetBackup::Restore(FileHandle& target, std::span<std::uint8_t> buffer) const {
    for (const Saved& s : saved_) {
        CopyChunked(*scratch_, s.ScratchOffset, s.ScratchOffset + s.InTarget.Size, target, s.InTarget.Offset,
                    s.InTarget.Size, false, buffer);
    }
    // Bytes past the old length were clipped away and not saved, so a target grown from 100 to 130
    // bytes is put right by its length alone.
    if (target.Size() != length_) {
        target.Resize(length_);
    }
}

}  // namespace pellux
