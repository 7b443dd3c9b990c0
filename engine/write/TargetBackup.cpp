/*
 * Keeps the old bytes of the ranges about to be overwritten, and puts them back on request. The
 * constructor clips and merges the ranges, then packs their bytes end to end into one store,
 * either memory or a scratch file. Restore walks the same list in the other direction and sets the
 * length last. It must be given the same target, and the constructor must run before the first
 * write.
 */
#include "engine/write/TargetBackup.h"

#include "engine/write/ChunkedCopy.h"

#include <string>

namespace pellux {

namespace {

// Refuses a backup that the disk of the scratch folder has no room for, where
// the system can tell, before any scratch file exists.
void CheckScratchRoom(FileSystem& files, std::uint64_t bytes) {
    const std::optional<std::filesystem::path> folder = files.ScratchFolder();
    if (!folder) {
        return;
    }
    const std::optional<std::uint64_t> room = files.AvailableSpace(*folder);
    // An unknown amount of room passes, as does one exactly equal to the need; a shortage then
    // shows up only while copying.
    if (room && *room < bytes) {
        throw FileAccessError(*folder, "not enough free space in this folder for temporary files (" +
                                           std::to_string(bytes) + " bytes needed, " + std::to_string(*room) +
                                           " available)");
    }
}

}  // namespace

TargetBackup::TargetBackup(FileSystem& files, FileHandle& target, std::uint64_t length,
                           const std::vector<ByteRange>& ranges, std::span<std::uint8_t> buffer,
                           std::uint64_t inMemoryBytes)
    : length_(length) {
    std::vector<ByteRange> within;
    for (const ByteRange& range : ranges) {
        // Bytes past the old length have no earlier content to save; Restore drops them by
        // resizing.
        within.push_back(ClipBelow(range, length));
    }
    std::uint64_t total = 0;
    for (const ByteRange& range : MergeRanges(std::move(within))) {
        // Ranges of 4 bytes at 10 and 6 bytes at 20 get store offsets 0 and 4, and total 10.
        saved_.push_back({range, total});
        total += range.Size;
    }
    if (total == 0) {
        return;
    }
    if (total <= inMemoryBytes) {
        // Left uninitialised: every byte is read into before it is used.
        memory_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(total));
        for (const Saved& s : saved_) {
            target.ReadAt(s.InTarget.Offset, InMemory(s));
        }
        return;
    }
    CheckScratchRoom(files, total);
    scratch_ = files.CreateScratch();
    for (const Saved& s : saved_) {
        CopyChunked(target, s.InTarget.Offset, length, *scratch_, s.StoreOffset, s.InTarget.Size, false, buffer);
    }
}

std::span<std::uint8_t> TargetBackup::InMemory(const Saved& s) const {
    return {memory_.get() + static_cast<std::size_t>(s.StoreOffset), static_cast<std::size_t>(s.InTarget.Size)};
}

void TargetBackup::Restore(FileHandle& target, std::span<std::uint8_t> buffer) const {
    for (const Saved& s : saved_) {
        // The constructor fills only one store, so a null memory_ means the bytes are in scratch_.
        if (memory_) {
            target.WriteAt(s.InTarget.Offset, InMemory(s));
        } else {
            CopyChunked(*scratch_, s.StoreOffset, s.StoreOffset + s.InTarget.Size, target, s.InTarget.Offset,
                        s.InTarget.Size, false, buffer);
        }
    }
    if (target.Size() != length_) {
        target.Resize(length_);
    }
}

}  // namespace pellux
