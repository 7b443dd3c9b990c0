#pragma once

#include "engine/FilePosition.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellux {

// Where an identifier occurs in a whole file, and which Offset1 and Size1
// would make a block of its pointer pairs: what a modder needs who knows the
// identifier but not the block's position. Positions are 1-based, as the
// fields take them.
//
// Occurrences are found as the import's rewrite finds them in a block: one
// that overlaps the occurrence before it is not one, since the rewrite has
// already replaced that. Two occurrences in a row 8 bytes apart form a
// pointer pair, whose pointer field lies 12 bytes after the second one's
// first byte. Consecutive pairs form one run unless an occurrence that
// belongs to no pair lies between them; each run gets the smallest block
// that holds it whole, pointer fields included.

struct ScanPair {
    Position First = 0;                   // the first occurrence; the second is 8 bytes on
    std::optional<std::int32_t> Pointer;  // the pointer field's value; none when it passes the file's end
    [[nodiscard]] Position FieldAt() const noexcept { return First + 20; }
};

struct PairRun {
    std::size_t FirstPair = 0;  // index into the pairs, from 0
    std::size_t LastPair = 0;
    Position Offset1 = 0;    // the block's first position: the first pair's first occurrence
    std::int64_t Size1 = 0;  // the block's last index: it ends with the last pair's pointer field
};

struct ScanResult {
    std::uint64_t FileLength = 0;
    std::uint64_t OccurrenceCount = 0;  // all of them, also past the ones kept
    std::vector<Position> Occurrences;  // the first ScanLimits::Kept
    std::uint64_t PairCount = 0;
    std::vector<ScanPair> Pairs;  // the first ScanLimits::Kept
    std::vector<PairRun> Runs;    // of the pairs kept
};

// At most this many occurrences and pairs are kept, so that a file full of
// the identifier cannot exhaust memory; the counts go on.
inline constexpr std::size_t ScanKept = 10'000;

// The scan over a file handed over in chunks, in order, of any size: it
// keeps the few bytes an occurrence or a pointer field may reach across a
// chunk's end, and nothing else of them.
class IdentifierScan {
public:
    explicit IdentifierScan(std::array<std::uint8_t, 4> identifier);

    void Feed(std::span<const std::uint8_t> chunk);
    // The file ended after the chunks fed: the result.
    [[nodiscard]] ScanResult Finish();

private:
    void Found(std::uint64_t offset);
    void FillFields(std::span<const std::uint8_t> chunk, std::uint64_t chunkOffset);

    std::array<std::uint8_t, 4> identifier_;
    std::vector<std::uint8_t> window_;   // the last three bytes fed, then the chunk
    std::uint64_t fed_ = 0;              // bytes fed so far
    std::optional<std::uint64_t> last_;  // 0-based offset of the last occurrence
    bool lastPaired_ = false;            // whether it is the second of a pair
    bool loneSinceRun_ = false;          // a pairless occurrence since the last pair
    struct PendingField {
        std::size_t Pair;
        std::uint64_t Offset;
        std::array<std::uint8_t, 4> Bytes{};
        std::size_t Have = 0;
    };
    std::vector<PendingField> pending_;  // pointer fields not yet fed whole
    ScanResult result_;
};

// Scans the file behind `file` in chunks of `chunkBytes`, one pass; `stop`
// (may be null) is looked at between chunks.
[[nodiscard]] ScanResult ScanFile(FileHandle& file, std::array<std::uint8_t, 4> identifier,
                                  std::size_t chunkBytes = std::size_t{1} << 20U, const StopRequest* stop = nullptr);

}  // namespace pellux
