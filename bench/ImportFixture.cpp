#include "bench/ImportFixture.h"

#include "bench/BenchFile.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

namespace pellux::bench {

namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t ChunkBytes = MiB;

constexpr std::int32_t Size1 = 7304;  // the block's last index: 7305 bytes
constexpr std::uint64_t SourceBlockOffset = 1 * MiB;
constexpr std::uint64_t SourceRegionOffset = 2 * MiB;
constexpr std::uint64_t TargetBytes = 8 * MiB;
constexpr std::uint64_t TargetBlockOffset = 3 * MiB;
constexpr std::uint64_t StoredLengthOffset = 8;
constexpr std::uint64_t RegionSlack = 131072;  // what the region carries beyond the pointers' reach

// One 24-byte stretch per pointer pair, spaced like the sample tables of a
// definition block: identifier, 4 bytes, identifier, 8 bytes, pointer field.
constexpr std::size_t FirstPairAt = 16;
constexpr std::size_t PairSpacing = 200;
constexpr std::size_t SecondIdentifierAt = 8;
constexpr std::size_t PointerFieldAt = 20;

constexpr std::array<std::uint8_t, 4> Ident1{0x89, 0x0C, 0xFD, 0xED};
constexpr std::array<std::uint8_t, 4> Ident2{0xD4, 0x04, 0x48, 0xE6};

constexpr std::uint64_t SourceSeed = 1;
constexpr std::uint64_t TargetSeed = 2;
constexpr std::uint64_t BlockSeed = 3;

[[nodiscard]] constexpr std::uint64_t Mix(std::uint64_t x) noexcept {
    x += 0x9E3779B97F4A7C15U;
    x = (x ^ (x >> 30U)) * 0xBF58476D1CE4E5B9U;
    x = (x ^ (x >> 27U)) * 0x94D049BB133111EBU;
    return x ^ (x >> 31U);
}

// Bytes that look like packed sound data: no runs, no sparse stretches; the
// same for the same seed and offset.
void FillPattern(std::uint64_t seed, std::uint64_t offset, std::span<std::uint8_t> into) {
    std::uint64_t wordIndex = ~std::uint64_t{0};
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < into.size(); ++i) {
        const std::uint64_t at = offset + i;
        if ((at >> 3U) != wordIndex) {
            wordIndex = at >> 3U;
            word = Mix(seed ^ (wordIndex * 0x100000001B3U));
        }
        into[i] = static_cast<std::uint8_t>(word >> ((at & 7U) * 8U));
    }
}

// Copies into `chunk`, which holds the bytes from `chunkOffset` on, the part
// of `bytes` (placed at `bytesOffset`) that falls inside it.
void Overlay(std::uint64_t chunkOffset, std::span<std::uint8_t> chunk, std::uint64_t bytesOffset,
             std::span<const std::uint8_t> bytes) {
    const std::uint64_t first = std::max(chunkOffset, bytesOffset);
    const std::uint64_t end = std::min(chunkOffset + chunk.size(), bytesOffset + bytes.size());
    if (first < end) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first - bytesOffset), end - first,
                    chunk.begin() + static_cast<std::ptrdiff_t>(first - chunkOffset));
    }
}

[[nodiscard]] std::array<std::uint8_t, 4> LittleEndian(std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8U),
            static_cast<std::uint8_t>(bits >> 16U), static_cast<std::uint8_t>(bits >> 24U)};
}

void Put(std::vector<std::uint8_t>& block, std::size_t at, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
}

[[nodiscard]] std::string Hex(std::uint64_t value) {
    std::array<char, 17> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return {digits.data(), result.ptr};
}

}  // namespace

ImportFixture::ImportFixture(const std::filesystem::path& folder, std::uint64_t regionBytes, RegionPlace place) {
    if (regionBytes < MiB || regionBytes > std::uint64_t{1} << 30U) {
        throw std::invalid_argument("the raw region must be 1 MiB to 1 GiB");
    }
    work_.Source = folder / "source.bin";
    work_.Target = folder / "target.bin";
    work_.BlockFrom = SourceBlockOffset;
    work_.BlockTo = TargetBlockOffset;
    work_.LengthAt = StoredLengthOffset;
    work_.RegionFrom = SourceRegionOffset;
    work_.RegionBytes = regionBytes;
    // One byte more of target moves the region's start (the stored length,
    // a 1-based position) from the last byte before 8 MiB to 8 MiB itself.
    const std::uint64_t length = place == RegionPlace::AppendedAligned ? TargetBytes + 1 : TargetBytes;
    storedLength_ = static_cast<std::int32_t>(length);
    work_.RegionTo = length - 1;  // the stored length is a 1-based position
    targetBytes_ = place == RegionPlace::OverExisting ? length + regionBytes : length;

    // Pointer values rise from the region's first position to where the
    // pointers reach, RelocationDelta beyond it; the region carries the slack.
    const auto firstPointer = static_cast<std::int64_t>(SourceRegionOffset + 1);
    const auto delta = static_cast<std::int64_t>(regionBytes - 1 - RegionSlack);
    std::vector<std::uint8_t> before(static_cast<std::size_t>(Size1) + 1);
    FillPattern(BlockSeed, 0, before);
    std::replace(before.begin(), before.end(), Ident1.back(), std::uint8_t{0xEC});  // no stray identifier
    work_.BlockAfter = before;
    for (int k = 0; k < PointerPairs; ++k) {
        const std::size_t at = FirstPairAt + static_cast<std::size_t>(k) * PairSpacing;
        const std::int64_t pointer = firstPointer + delta * k / (PointerPairs - 1);
        Put(before, at, Ident1);
        Put(before, at + SecondIdentifierAt, Ident1);
        Put(before, at + PointerFieldAt, LittleEndian(pointer));
        Put(work_.BlockAfter, at, Ident2);
        Put(work_.BlockAfter, at + SecondIdentifierAt, Ident2);
        Put(work_.BlockAfter, at + PointerFieldAt, LittleEndian(storedLength_ + pointer - firstPointer));
    }
    work_.NewLength = LittleEndian(storedLength_ + delta);

    WriteSource(before);
    WriteTarget();
}

std::uint64_t ImportFixture::DiskBytes(std::uint64_t regionBytes) noexcept {
    // Source, target (over existing bytes: the region inside it, then past
    // its end), and a journal of the bytes the region overwrites.
    return SourceRegionOffset + regionBytes + TargetBytes + 2 * regionBytes + regionBytes;
}

ImportFields ImportFixture::Fields() const {
    return {work_.Source.string(),
            work_.Target.string(),
            Hex(work_.BlockFrom + 1),
            std::to_string(Size1),
            Hex(work_.BlockTo + 1),
            "8860",
            "890CFDED",
            "D40448E6"};
}

void ImportFixture::WriteSource(std::span<const std::uint8_t> block) const {
    const BenchFile source(work_.Source, O_WRONLY | O_CREAT | O_EXCL);
    std::vector<std::uint8_t> chunk(ChunkBytes);
    const std::uint64_t length = SourceRegionOffset + work_.RegionBytes;
    for (std::uint64_t at = 0; at < length; at += ChunkBytes) {
        const std::span<std::uint8_t> part = std::span(chunk).first(std::min(ChunkBytes, length - at));
        FillPattern(SourceSeed, at, part);
        Overlay(at, part, SourceBlockOffset, block);
        source.WriteAt(at, part);
    }
    source.Sync();
}

void ImportFixture::OriginalTargetBytes(std::uint64_t offset, std::span<std::uint8_t> into) const {
    FillPattern(TargetSeed, offset, into);
    Overlay(offset, into, StoredLengthOffset, LittleEndian(storedLength_));
}

void ImportFixture::WriteTarget() const {
    const BenchFile target(work_.Target, O_WRONLY | O_CREAT | O_EXCL);
    std::vector<std::uint8_t> chunk(ChunkBytes);
    for (std::uint64_t at = 0; at < targetBytes_; at += ChunkBytes) {
        const std::span<std::uint8_t> part = std::span(chunk).first(std::min(ChunkBytes, targetBytes_ - at));
        OriginalTargetBytes(at, part);
        target.WriteAt(at, part);
    }
    target.Sync();
}

void ImportFixture::ResetTarget() const {
    const BenchFile target(work_.Target, O_WRONLY);
    target.Truncate(targetBytes_);
    const std::array<std::pair<std::uint64_t, std::uint64_t>, 3> written{{
        {work_.BlockTo, work_.BlockAfter.size()},
        {work_.LengthAt, work_.NewLength.size()},
        // the part of the region inside the old end
        {work_.RegionTo, std::min(work_.RegionBytes, targetBytes_ - work_.RegionTo)},
    }};
    std::vector<std::uint8_t> bytes(ChunkBytes);
    for (const auto& [offset, size] : written) {
        for (std::uint64_t done = 0; done < size; done += ChunkBytes) {
            const std::span<std::uint8_t> part = std::span(bytes).first(std::min(ChunkBytes, size - done));
            OriginalTargetBytes(offset + done, part);
            target.WriteAt(offset + done, part);
        }
    }
    target.Sync();
}

std::uint64_t ImportFixture::TargetDigest() const {
    const BenchFile target(work_.Target, O_RDONLY);
    const std::uint64_t length = target.Size();
    std::vector<std::uint8_t> chunk(ChunkBytes);
    std::uint64_t digest = Mix(length);
    for (std::uint64_t at = 0; at < length; at += ChunkBytes) {
        const std::span<std::uint8_t> part = std::span(chunk).first(std::min(ChunkBytes, length - at));
        target.ReadAt(at, part);
        for (const std::uint8_t byte : part) {
            digest = (digest ^ byte) * 0x100000001B3U;
        }
    }
    return digest;
}

}  // namespace pellux::bench
