#pragma once

#include "engine/ByteRange.h"
#include "engine/FileAccess.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pellux {

// The target's bytes that a write step is about to overwrite, and its length,
// kept in a scratch file so that a failed write can be undone byte for byte
// however large the overwritten ranges are.
class TargetBackup {
public:
    // Saves the parts of `ranges` that lie within the target's `length`.
    // Throws FileAccessError, before anything of the target has changed.
    TargetBackup(FileSystem& files, FileHandle& target, std::uint64_t length, const std::vector<ByteRange>& ranges,
                 std::span<std::uint8_t> buffer);

    // Writes the saved bytes back and cuts the target to its saved length.
    // Throws FileAccessError.
    void Restore(FileHandle& target, std::span<std::uint8_t> buffer) const;

private:
    struct Saved {
        ByteRange InTarget;
        std::uint64_t ScratchOffset = 0;
    };

    std::uint64_t length_;
    std::vector<Saved> saved_;
    std::unique_ptr<FileHandle> scratch_;  // only when there is something to save
};

}  // namespace pellux
