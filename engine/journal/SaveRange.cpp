/*
 * Copies a byte range in buffer-sized chunks, each read from the target and handed to `append`,
 * and starts the journal's write-back along the way. An empty range does nothing.
 */
#include "engine/journal/SaveRange.h"

#include <algorithm>

namespace pellux {

void SaveRange(FileHandle& target, const ByteRange& range, FileHandle& journal, std::uint64_t at,
               std::span<std::uint8_t> buffer, const StopRequest* stop, const AppendSaved& append, std::uint64_t step) {
    std::uint64_t writtenBack = 0;  // of the range's bytes, those whose write-back was started
    for (std::uint64_t done = 0; done < range.Size;) {
        StopIfRequested(stop);
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.Size - done));
        const std::span<std::uint8_t> chunk = buffer.first(size);
        target.ReadAt(range.Offset + done, chunk);
        append(chunk);
        done += size;
        // The second condition covers the tail: 20 bytes with a buffer of 4 and a step of 8 start
        // write-backs of 8, 8 and 4.
        if (done - writtenBack >= step || done == range.Size) {
            journal.StartWriteBack(at + writtenBack, done - writtenBack);
            writtenBack = done;
        }
    }
}

}  // namespace pellux
