#include "engine/write/CopyRange.h"

#include "engine/files/BufferedCopy.h"

#include <algorithm>

namespace pellux {

void CopyRange(FileHandle& from, std::uint64_t fromOffset, std::uint64_t fromEnd, FileHandle& to,
               std::uint64_t toOffset, std::uint64_t count, bool sameFile, std::span<std::uint8_t> buffer,
               const StopRequest* stop, std::uint64_t stepBytes, CopyProgress* progress) {
    ReportCopied(progress, 0, count);  // the copy's start, which a rate is measured from
    if (sameFile && RangesOverlap(fromOffset, toOffset, count)) {
        CopyChunked(from, fromOffset, fromEnd, to, toOffset, count, toOffset > fromOffset, buffer, stop, progress);
        return;
    }
    const std::uint64_t readable = fromEnd > fromOffset ? std::min(count, fromEnd - fromOffset) : 0;
    std::uint64_t done = 0;
    while (done < readable) {
        StopIfRequested(stop);
        const std::uint64_t size = std::min(stepBytes, readable - done);
        const std::uint64_t copied = std::min(to.CopyFrom(from, fromOffset + done, toOffset + done, size), size);
        // The disk writes this step while the next one is copied.
        to.StartWriteBack(toOffset + done, copied);
        done += copied;
        ReportCopied(progress, done, count);
        if (copied < size) {
            break;  // the source ended early: what it no longer has is written as 0 below
        }
    }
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
