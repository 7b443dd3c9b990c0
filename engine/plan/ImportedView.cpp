#include "engine/plan/ImportedView.h"

#include <algorithm>
#include <cstring>

namespace pellux {

namespace {

// Where `range` and the read of `into` at `offset` meet: the part of `into`
// that the range covers, and how far into the range it starts.
struct Overlap {
    std::span<std::uint8_t> Into;
    std::uint64_t IntoRange = 0;
};

[[nodiscard]] Overlap OverlapOf(ByteRange range, std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t first = std::max(range.Offset, offset);
    const std::uint64_t end = std::min(range.End(), offset + into.size());
    if (first >= end) {
        return {};
    }
    return {into.subspan(static_cast<std::size_t>(first - offset), static_cast<std::size_t>(end - first)),
            first - range.Offset};
}

}  // namespace

ImportedView::ImportedView(const ImportPlan& plan, FileHandle& target, FileHandle& source)
    : plan_(plan), target_(target), source_(source), writes_(WritesOf(plan)), length_(ImportedLength(plan, writes_)) {}

void ImportedView::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
    // The old bytes, then each write laid over them in the order they are
    // made. The old bytes under the region are not read at all: in a
    // batch's stack of views each byte is then read through one earlier
    // view only, not through both the target's and the source's.
    const auto readOld = [&](std::uint64_t from, std::span<std::uint8_t> part) {
        const auto old = static_cast<std::size_t>(
            std::min<std::uint64_t>(part.size(), plan_.TargetLength > from ? plan_.TargetLength - from : 0));
        target_.ReadAt(from, part.first(old));
        std::fill(part.begin() + static_cast<std::ptrdiff_t>(old), part.end(), std::uint8_t{0});
    };
    const Overlap region = OverlapOf(writes_.Region, offset, into);
    if (region.Into.empty()) {
        readOld(offset, into);
    } else {
        const auto before = static_cast<std::size_t>(region.Into.data() - into.data());
        const std::size_t after = before + region.Into.size();
        readOld(offset, into.first(before));
        readOld(offset + after, into.subspan(after));

        const std::uint64_t from = writes_.RegionSource.Offset + region.IntoRange;
        const auto held = static_cast<std::size_t>(
            std::min<std::uint64_t>(region.Into.size(), plan_.SourceLength > from ? plan_.SourceLength - from : 0));
        source_.ReadAt(from, region.Into.first(held));
        std::fill(region.Into.begin() + static_cast<std::ptrdiff_t>(held), region.Into.end(), std::uint8_t{0});
    }
    for (const BlockPiece& piece : writes_.Block) {
        if (const Overlap block = OverlapOf(piece.InTarget, offset, into); !block.Into.empty()) {
            std::memcpy(block.Into.data(), piece.Bytes.data() + block.IntoRange, block.Into.size());
        }
    }
    if (const Overlap length = OverlapOf(writes_.Length, offset, into); !length.Into.empty()) {
        std::memcpy(length.Into.data(), plan_.NewLengthBytes.data() + length.IntoRange, length.Into.size());
    }
}

void ImportedView::RefuseWrite() const {
    throw FileAccessError(plan_.Target, "the import is only planned, not written");
}

void ImportedView::WriteAt(std::uint64_t /*offset*/, std::span<const std::uint8_t> /*bytes*/) {
    RefuseWrite();
}

std::uint64_t ImportedView::CopyFrom(FileHandle& /*source*/, std::uint64_t /*sourceOffset*/, std::uint64_t /*offset*/,
                                     std::uint64_t /*count*/) {
    RefuseWrite();
}

void ImportedView::Resize(std::uint64_t /*size*/) {
    RefuseWrite();
}

void ImportedView::Allocate(std::uint64_t /*offset*/, std::uint64_t /*size*/) {
    RefuseWrite();
}

}  // namespace pellux
