#pragma once

#include "engine/ByteRange.h"
#include "engine/patch/PatchPiece.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellux {

// How large one window of a patch may grow. A decoder holds a whole window
// in memory and xdelta3 refuses windows of more than 16 MiB of target or a
// source segment and target that together pass 4 GiB, so a patch is cut into
// windows, each decoded (and checksummed) on its own.
struct PatchWindowLimits {
    // Bytes of the new target in one window: well under xdelta3's 16 MiB, and
    // the most added bytes the encoder holds at once.
    std::uint64_t TargetBytes = std::uint64_t{8} << 20;
    // The widest span of the old target one window's copies may read. Copies
    // that keep their place (the usual case) never come near it; copies from
    // places far from each other end a window early instead of making a
    // decoder's source segment huge.
    std::uint64_t SourceSpanBytes = std::uint64_t{64} << 20;
    // Pieces in one window, which bounds its instruction and address bytes
    // however finely the target is cut.
    std::size_t Pieces = std::size_t{1} << 14;
};

// One window: the pieces (slices of the patch's pieces, cut at the window's
// edges) that cover TargetLength bytes of the new target from TargetOffset.
struct PatchWindow {
    std::uint64_t TargetOffset = 0;
    std::uint64_t TargetLength = 0;
    // The smallest span of the old target holding every byte the window's
    // copies read; Size 0 when the window has no copies.
    ByteRange Source;
    // Copies keep their offsets in the old target, not in Source.
    std::vector<PatchPiece> Pieces;
};

// Cuts a list of pieces into windows, one at a time, so that only one
// window's pieces are held however long the target is. Each window is as
// large as the limits let it be; a piece that passes a window's end goes on
// in the next window. An empty target is one empty window.
class PatchWindows {
public:
    // Throws std::invalid_argument when the limits cannot be met by any
    // window (TargetBytes 0 or over 16 MiB, a SourceSpanBytes below
    // TargetBytes or over 2 GiB, Pieces 0), or when a copy reaches past the
    // largest offset or the pieces' lengths add up past it.
    PatchWindows(std::span<const PatchPiece> pieces, const PatchWindowLimits& limits);

    // Fills `window` with the next window; false, leaving it as it was, once
    // every piece is in a window. Reuses the window's storage.
    bool Next(PatchWindow& window);

private:
    void SkipEmptyPieces();

    std::span<const PatchPiece> pieces_;
    PatchWindowLimits limits_;
    std::size_t index_ = 0;       // the piece the next window starts in
    std::uint64_t consumed_ = 0;  // bytes of that piece that earlier windows hold
    std::uint64_t position_ = 0;  // offset in the new target of the next window
    bool given_ = false;          // whether a window was given yet
};

}  // namespace pellux
