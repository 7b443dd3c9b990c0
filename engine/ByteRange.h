#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pellux {

// A run of bytes at a 0-based file offset; what the write step works in.
struct ByteRange {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;

    [[nodiscard]] constexpr std::uint64_t End() const noexcept { return Offset + Size; }
};

// The part of `range` that lies below `end`; Size 0 when none does.
[[nodiscard]] constexpr ByteRange ClipBelow(ByteRange range, std::uint64_t end) noexcept {
    const std::uint64_t clippedEnd = std::min(range.End(), end);
    return clippedEnd > range.Offset ? ByteRange{range.Offset, clippedEnd - range.Offset} : ByteRange{range.Offset, 0};
}

// Sorts the ranges and joins those that overlap or touch; empty ones are dropped.
[[nodiscard]] inline std::vector<ByteRange> MergeRanges(std::vector<ByteRange> ranges) {
    std::erase_if(ranges, [](const ByteRange& r) { return r.Size == 0; });
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.Offset < b.Offset; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : ranges) {
        if (!merged.empty() && r.Offset <= merged.back().End()) {
            merged.back().Size = std::max(merged.back().End(), r.End()) - merged.back().Offset;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

}  // namespace pellux
