/*
 * Copies byte ranges between files or within one, in bounded steps, with a stop check before each
 * step and a progress report after it. CopyRange leaves the work to FileHandle::CopyFrom unless
 * source and destination overlap in one file; then CopyChunked moves the bytes through the buffer.
 * The buffer must not be empty, or the loops that use it would not advance.
 */
#include "engine/write/ChunkedCopy.h"

#include "engine/files/BufferedCopy.h"

#include <algorithm>

namespace pellux {

namespace {

void CopyChunk(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
               std::uint64_t toOffset, std::span<std::uint8_t> chunk) {
    // Tested before subtracting, because the unsigned difference would wrap for a chunk that
    // starts past `fromEnd`. With 3 bytes left and a chunk of 8, 3 are read and 5 become 0.
    const std::uint64_t readable =
        fromEnd > fromOffset ? std::min<std::uint64_t>(fromEnd - fromOffset, chunk.size()) : 0;
    const auto split = static_cast<std::size_t>(readable);
    if (split > 0) {
        from.ReadAt(fromOffset, chunk.first(split));
    }
    std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(split), chunk.end(), std::uint8_t{0});
    to.WriteAt(toOffset, chunk);
}

}  // namespace

void CopyChunked(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
                 std::uint64_t toOffset, std::uint64_t count, bool backward, std::span<std::uint8_t> buffer,
                 const StopRequest* stop, CopyProgress* progress) {
    const std::uint64_t chunkBytes = buffer.size();
    for (std::uint64_t done = 0; done < count;) {
        StopIfRequested(stop);
        const std::uint64_t size = std::min(chunkBytes, count - done);
        // With a count of 10 and a buffer of 4, backward chunks start at 6, 2 and 0, the last one
        // 2 bytes long.
        const std::uint64_t at = backward ? count - done - size : done;
        CopyChunk(from, fromOffset + at, fromEnd, to, toOffset + at, buffer.first(static_cast<std::size_t>(size)));
        done += size;
        ReportCopied(progress, done, count);
    }
}

void CopyRange(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
               std::uint64_t toOffset, std::uint64_t count, bool sameFile, std::span<std::uint8_t> buffer,
               const StopRequest* stop, std::uint64_t stepBytes, CopyProgress* progress) {
    ReportCopied(progress, 0, count);  // the copy's start, which a rate is measured from
    if (sameFile && RangesOverlap(fromOffset, toOffset, count)) {
        // A destination above the source needs the backward order; one below it is copied forward.
        CopyChunked(from, fromOffset, fromEnd, to, toOffset, count, toOffset > fromOffset, buffer, stop, progress);
        return;
    }
    const std::uint64_t readable = fromEnd > fromOffset ? std::min(count, fromEnd - fromOffset) : 0;
    std::uint64_t done = 0;
    while (done < readable) {
        StopIfRequested(stop);
        const std::uint64_t size = std::min(stepBytes, readable - done);
        const std::uint64_t copied = to.CopyFrom(from, fromOffset + done, toOffset + done, size);
        // Capped, so that `done` cannot pass `readable`, whatever CopyFrom returns.
        done += std::min(copied, size);
        ReportCopied(progress, done, count);
        if (copied < size) {
            break;  // the source ended early: what it no longer has is written as 0 below
        }
    }
    // Of 100 bytes with 60 before `fromEnd`, a source that yields only 50 leaves bytes 50 to 99 to
    // be written as 0 here.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    while (done < count) {
        StopIfRequested(stop);
        const std::uint64_t size = std::min<std::uint64_t>(buffer.size(), count - done);
        to.WriteAt(toOffset + done, buffer.first(static_cast<std::size_t>(size)));
        done += size;
        ReportCopied(progress, done, count);
    }
}

}  // namespace pellux
