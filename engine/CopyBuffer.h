#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pellux {

// The most a run holds in memory at once while it copies the raw region,
// saves or restores overwritten bytes or checksums a file, whatever their
// size. A file system that copies the region through memory (where the kernel
// cannot) holds as much again of its own while it does.
inline constexpr std::size_t CopyChunkBytes = std::size_t{1} << 20;

// The one buffer a run copies through, allocated once and lent to every step
// that needs one. Left uninitialised: every byte is read into before it is
// written out.
class CopyBuffer {
public:
    explicit CopyBuffer(std::size_t bytes = CopyChunkBytes)
        : storage_(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)), bytes_(bytes) {}

    [[nodiscard]] std::span<std::uint8_t> Bytes() const noexcept { return {storage_.get(), bytes_}; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t bytes_;
};

}  // namespace pellux
