/*
 * Replays an import's reads and writes from offsets and bytes worked out beforehand in ImportWork.
 * The block and stored length it reads are discarded; what it writes comes from BlockAfter and
 * NewLength. Both copy routes put the same source bytes in the same place.
 */
#include "bench/FloorImport.h"

#include "bench/BenchFile.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace pellux::bench {

void FloorImport(const ImportWork& work, FloorCopy copy, std::size_t chunkBytes, bool durable) {
    // Left uninitialised: every byte is read into before it is written out.
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(chunkBytes);
    const std::span<std::uint8_t> buffer(storage.get(), chunkBytes);

    const BenchFile source(work.Source, O_RDONLY);
    // `chunkBytes` must be at least the block's size, as first() may not reach past the buffer.
    source.ReadAt(work.BlockFrom, buffer.first(work.BlockAfter.size()));

    const BenchFile target(work.Target, O_RDWR);
    std::array<std::uint8_t, 4> storedLength{};
    target.ReadAt(work.LengthAt, storedLength);

    if (copy == FloorCopy::CopyFileRange) {
        target.CopyFrom(source, work.RegionFrom, work.RegionTo, work.RegionBytes);
    } else {
        // With 1 MiB chunks, a region of 2.5 MiB takes passes of 1, 1 and 0.5 MiB.
        for (std::uint64_t done = 0; done < work.RegionBytes;) {
            const std::span<std::uint8_t> chunk =
                buffer.first(std::min<std::uint64_t>(buffer.size(), work.RegionBytes - done));
            source.ReadAt(work.RegionFrom + done, chunk);
            target.WriteAt(work.RegionTo + done, chunk);
            done += chunk.size();
        }
    }
    target.WriteAt(work.BlockTo, work.BlockAfter);
    target.WriteAt(work.LengthAt, work.NewLength);
    if (durable) {
        // Comes last so that one sync covers region, block and length.
        target.Sync();
    }
}

}  // namespace pellux::bench
