/*
 * Copies byte ranges between file handles through memory, one buffer at a time. CopyThroughBuffer
 * cuts the count to what the source holds, picks the direction and hands over to CopyChunked,
 * which walks the range and has CopyChunk read, zero-fill and write each piece.
 */
#include "engine/files/BufferedCopy.h"

#include "engine/CopyBuffer.h"

#include <algorithm>

namespace pellux {

namespace {

void CopyChunk(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
               std::uint64_t toOffset, std::span<std::uint8_t> chunk) {
    const std::uint64_t readable =
        fromEnd > fromOffset ? std::min<std::uint64_t>(fromEnd - fromOffset, chunk.size()) : 0;
    const auto split = static_cast<std::size_t>(readable);
    if (split > 0) {
        from.ReadAt(fromOffset, chunk.first(split));
    }
    // The buffer may still hold the previous chunk, so the part not read must be cleared before it
    // is written.
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(split), chunk.end(), std::uint8_t{0});
    to.WriteAt(toOffset, chunk);
}

}  // namespace

void CopyChunked(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
                 std::uint64_t toOffset, std::uint64_t count, bool backward, std::span<std::uint8_t> buffer,
                 const StopRequest* stop, CopyProgress* progress) {
    // Must be above 0, or done would never advance.
    const std::uint64_t chunkBytes = buffer.size();
    for (std::uint64_t done = 0; done < count;) {
        StopIfRequested(stop);
        const std::uint64_t size = std::min(chunkBytes, count - done);
        // Going backward, 10 bytes in chunks of 4 are copied at 6, 2 and 0, the short chunk last.
        const std::uint64_t at = backward ? count - done - size : done;
        CopyChunk(from, fromOffset + at, fromEnd, to, toOffset + at, buffer.first(static_cast<std::size_t>(size)));
        done += size;
        ReportCopied(progress, done, count);
    }
}

std::uint64_t CopyThroughBuffer(FileHandle& source, std::uint64_t sourceOffset, FileHandle& target,
                                std::uint64_t offset, std::uint64_t count) {
    // Taken once, before any write: within one file the copy itself may move the end, and the
    // count must not follow it.
    const std::uint64_t sourceSize = source.Size();
    const std::uint64_t readable = sourceOffset < sourceSize ? std::min(count, sourceSize - sourceOffset) : 0;
    if (readable == 0) {
        return 0;
    }
    const CopyBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(readable, CopyChunkBytes)));
    const bool backward = offset > sourceOffset && RangesOverlap(sourceOffset, offset, readable);
    CopyChunked(source, sourceOffset, sourceOffset + readable, target, offset, readable, backward, buffer.Bytes());
    return readable;
}

}  // namespace pellux
