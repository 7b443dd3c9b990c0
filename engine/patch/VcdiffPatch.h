#pragma once

#include "engine/StopRequest.h"
#include "engine/patch/PatchPiece.h"
#include "engine/patch/PatchWindows.h"

#include <cstdint>
#include <functional>
#include <span>

namespace pellux {

// Fills `into` with the new target's bytes from `offset` on (every byte of
// `into` lies inside the target), or throws.
using PatchTargetReader = std::function<void(std::uint64_t offset, std::span<std::uint8_t> into)>;
// Takes the next bytes of the patch, in order, or throws.
using PatchSink = std::function<void(std::span<const std::uint8_t> bytes)>;

// Writes a VCDIFF patch (RFC 3284) that turns the old target (the patch's
// source: the file `xdelta3 -d -s OLD PATCH NEW` is given) into the new
// target that `pieces` describe (see PatchPiece.h).
//
// The patch is the VCDIFF header (no secondary compressor, no code table of
// its own, no application header) and one window per PatchWindows window.
// Each window holds its copies as copies from a source segment (the span of
// the old target they read), its runs as runs and its added bytes as they
// are, with the default code table, and carries xdelta3's Adler-32 checksum
// of every byte it decodes to: a patch applied to the wrong file fails its
// checksum rather than decoding to a wrong target. A target of length 0 is
// one empty window, as xdelta3 refuses a patch without any.
//
// `readTarget` is asked for every byte of the new target once, copies
// included (the checksum covers them), in increasing order; nothing else is
// read. Memory stays within one window's added bytes (limits.TargetBytes, 8
// MiB unless told otherwise), its pieces and a 256 KiB buffer, however long
// the target. Before each window `stop` (which may be null) is looked at, and
// RunStopped thrown when a stop was asked for. Throws std::invalid_argument
// for pieces or limits PatchWindows refuses (before anything reaches `sink`),
// and whatever `readTarget` and `sink` throw.
void WriteVcdiffPatch(std::span<const PatchPiece> pieces, const PatchTargetReader& readTarget, const PatchSink& sink,
                      const StopRequest* stop = nullptr, const PatchWindowLimits& limits = {});

}  // namespace pellux
