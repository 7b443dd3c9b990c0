#pragma once

#include "engine/fields/ImportFields.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace pellux::bench {

// The reads and writes of one import of the fixture, worked out from its
// shape alone, not by the engine: what the floor does, and what the import
// must leave in the target. Offsets are 0-based.
struct ImportWork {
    std::filesystem::path Source;
    std::filesystem::path Target;
    std::uint64_t BlockFrom = 0;           // where the block is read in the source
    std::vector<std::uint8_t> BlockAfter;  // the block as written: identifiers and pointers rewritten
    std::uint64_t BlockTo = 0;             // where the block is written in the target
    std::uint64_t LengthAt = 0;            // the target's stored length: read, then written last
    std::uint64_t RegionFrom = 0;          // the raw region in the source ...
    std::uint64_t RegionTo = 0;            // ... and in the target
    std::uint64_t RegionBytes = 0;
    std::array<std::uint8_t, 4> NewLength{};
};

// Where the raw region lands in the target.
enum class RegionPlace {
    Appended,         // at the target's end: the import overwrites only the block and the length
    AppendedAligned,  // the same, one byte further on, so that the region starts on a 4 KiB boundary
                      // (as it does in the source): a file system that shares blocks can share them
    OverExisting,     // over existing bytes of a larger target, which the journal must save first
};

// A source and a target file of the shape real data files have, in `folder`:
// a 7305-byte definition block at 1 MiB in the source holding a few dozen
// pointer pairs whose values span the raw region, the region itself from
// 2 MiB on, and a target whose stored length is 8 MiB: its own length, so
// that the region is appended at its end, or (OverExisting) well inside it,
// the target being 8 MiB longer than the region. The files are written to the
// disk before the constructor returns and stay in the page cache, warm.
class ImportFixture {
public:
    static constexpr int PointerPairs = 36;

    // `regionBytes` is the raw region's size, N + 1; at least 1 MiB.
    ImportFixture(const std::filesystem::path& folder, std::uint64_t regionBytes,
                  RegionPlace place = RegionPlace::Appended);

    // The field texts that import the block, as the window would pass them.
    [[nodiscard]] ImportFields Fields() const;
    [[nodiscard]] const ImportWork& Work() const noexcept { return work_; }
    // Puts the target back as it was built, length and bytes, so that every
    // timed pass writes over the same file, and waits until that is on the
    // disk, so that no pass pays for the reset's write-back.
    void ResetTarget() const;
    // A digest of the target's whole content and length.
    [[nodiscard]] std::uint64_t TargetDigest() const;

    // The most disk space a fixture of this region size takes, journal included.
    [[nodiscard]] static std::uint64_t DiskBytes(std::uint64_t regionBytes) noexcept;

private:
    void WriteSource(std::span<const std::uint8_t> block) const;
    void WriteTarget() const;
    // The target's bytes as built, from `offset` on.
    void OriginalTargetBytes(std::uint64_t offset, std::span<std::uint8_t> into) const;

    ImportWork work_;
    std::int32_t storedLength_ = 0;
    std::uint64_t targetBytes_ = 0;
};

}  // namespace pellux::bench
