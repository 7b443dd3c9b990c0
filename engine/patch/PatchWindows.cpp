/*
 * Cuts a patch's pieces into windows on demand. The constructor checks the limits and the pieces
 * once, and the arithmetic in Next relies on those checks. Next then carries on from index_ and
 * consumed_, slicing pieces at the window's edges until a limit is met, and position_ advances by
 * what the window took. The pieces are held as a span, so the caller's list must stay alive and
 * unchanged between calls.
 */
#include "engine/patch/PatchWindows.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace pellux {

namespace {

constexpr std::uint64_t LargestOffset = std::numeric_limits<std::uint64_t>::max();
// xdelta3's decoder refuses a window of more target bytes than this.
constexpr std::uint64_t MostTargetBytes = std::uint64_t{16} << 20;
// Its source segment and target window together must fit in 32 bits.
constexpr std::uint64_t MostSourceSpanBytes = std::uint64_t{2} << 30;

// A source span at least as wide as the target limit lets a slice of any piece fit an empty
// window, so Next cannot get stuck on a copy.
void CheckLimits(const PatchWindowLimits& limits) {
    if (limits.TargetBytes == 0 || limits.TargetBytes > MostTargetBytes) {
        throw std::invalid_argument("a patch window must hold between 1 byte and 16 MiB of target");
    }
    if (limits.SourceSpanBytes < limits.TargetBytes || limits.SourceSpanBytes > MostSourceSpanBytes) {
        throw std::invalid_argument("a patch window's source span must be between its target size and 2 GiB");
    }
    if (limits.Pieces == 0) {
        throw std::invalid_argument("a patch window must hold at least one piece");
    }
}

void CheckPieces(std::span<const PatchPiece> pieces) {
    std::uint64_t total = 0;
    for (const PatchPiece& piece : pieces) {
        const std::uint64_t length = PieceLength(piece);
        // Compared by subtraction because total + length could wrap around: with total 5 below the
        // largest offset, a length of 6 is refused and 5 still passes.
        if (length > LargestOffset - total) {
            throw std::invalid_argument("the patch's pieces add up past the largest file offset");
        }
        total += length;
        const auto* copy = std::get_if<PatchCopy>(&piece);
        if (copy != nullptr && copy->SourceOffset > LargestOffset - length) {
            throw std::invalid_argument("a patch copy reaches past the largest file offset");
        }
    }
}

// `length` bytes of `piece` from its byte `from` on, as a piece of its own.
PatchPiece Slice(const PatchPiece& piece, std::uint64_t from, std::uint64_t length) {
    // A copy's offset moves along with the cut: bytes 20 to 29 of a copy from offset 100 become a
    // copy of 10 bytes from 120.
    if (const auto* copy = std::get_if<PatchCopy>(&piece)) {
        return PatchCopy{.SourceOffset = copy->SourceOffset + from, .Length = length};
    }
    if (const auto* run = std::get_if<PatchRun>(&piece)) {
        return PatchRun{.Byte = run->Byte, .Length = length};
    }
    return PatchAdd{.Length = length};
}

// The smallest range holding both; `span` of Size 0 holds nothing yet.
ByteRange Widen(ByteRange span, ByteRange range) {
    if (span.Size == 0) {
        return range;
    }
    // Any gap between the two counts too: 50 bytes at 100 and 20 bytes at 300 give 220 bytes at
    // 100.
    const std::uint64_t offset = std::min(span.Offset, range.Offset);
    return ByteRange{offset, std::max(span.End(), range.End()) - offset};
}

}  // namespace

PatchWindows::PatchWindows(std::span<const PatchPiece> pieces, const PatchWindowLimits& limits)
    : pieces_(pieces), limits_(limits) {
    CheckLimits(limits);
    CheckPieces(pieces);
    SkipEmptyPieces();
}

bool PatchWindows::Next(PatchWindow& window) {
    // An empty target still gets one (empty) window: xdelta3 refuses a patch of none.
    if (index_ == pieces_.size() && given_) {
        return false;
    }
    given_ = true;
    window.TargetOffset = position_;
    window.TargetLength = 0;
    window.Source = ByteRange{};
    window.Pieces.clear();
    while (index_ < pieces_.size() && window.TargetLength < limits_.TargetBytes &&
           window.Pieces.size() < limits_.Pieces) {
        const PatchPiece& piece = pieces_[index_];
        const std::uint64_t length = PieceLength(piece);
        // What is left of the piece or of the window, whichever is less: with an 8 MiB limit, a
        // run of 20 MiB on its own becomes slices of 8, 8 and 4 MiB.
        const std::uint64_t take = std::min(length - consumed_, limits_.TargetBytes - window.TargetLength);
        const PatchPiece slice = Slice(piece, consumed_, take);
        if (const auto* copy = std::get_if<PatchCopy>(&slice)) {
            const ByteRange source = Widen(window.Source, ByteRange{copy->SourceOffset, take});
            // Never true for a window's first piece, as take <= TargetBytes <= SourceSpanBytes.
            if (source.Size > limits_.SourceSpanBytes) {
                // index_ and consumed_ have not moved yet, so this slice's bytes open the next
                // window.
                break;
            }
            window.Source = source;
        }
        window.Pieces.push_back(slice);
        window.TargetLength += take;
        consumed_ += take;
        if (consumed_ == length) {
            ++index_;
            consumed_ = 0;
            SkipEmptyPieces();
        }
    }
    position_ += window.TargetLength;
    return true;
}

// Keeps index_ on a piece with bytes left or at the end of the list. Without it, empty pieces at
// the tail would make Next give one more window of no bytes.
void PatchWindows::SkipEmptyPieces() {
    while (index_ < pieces_.size() && PieceLength(pieces_[index_]) == 0) {
        ++index_;
    }
}

}  // namespace pellux
