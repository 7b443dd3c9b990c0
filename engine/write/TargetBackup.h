#pragma once

#include "engine/files/FileAccess.h"
#include "engine/write/ByteRange.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pellux {

// The target's bytes that a write step is about to overwrite, and its length,
// kept so that a failed write can be undone byte for byte however large the
// overwritten ranges are: in memory up to a given size, beyond it in a
// scratch file, so that memory stays bounded.
class TargetBackup {
public:
    // Saves the parts of `ranges` that lie within the target's `length`: in
    // memory when they come to at most `inMemoryBytes`, else in a scratch
    // file, after checking that the scratch folder's disk has room for them.
    // Throws FileAccessError, before anything of the target has changed.
    TargetBackup(FileSystem& files, FileHandle& target, std::uint64_t length, const std::vector<ByteRange>& ranges,
                 std::span<std::uint8_t> buffer, std::uint64_t inMemoryBytes);

    // Writes the saved bytes back and cuts the target to its saved length.
    // Throws FileAccessError.
    void Restore(FileHandle& target, std::span<std::uint8_t> buffer) const;

private:
    struct Saved {
        ByteRange InTarget;
        std::uint64_t StoreOffset = 0;  // where its bytes lie in memory_ or scratch_
    };

    // The bytes of `s` as kept in memory.
    [[nodiscard]] std::span<std::uint8_t> InMemory(const Saved& s) const;

    std::uint64_t length_;
    std::vector<Saved> saved_;
    std::unique_ptr<std::uint8_t[]> memory_;  // when the saved bytes fit in memory
    std::unique_ptr<FileHandle> scratch_;     // when they do not
};

}  // namespace pellux
