#pragma once

#include "bench/ImportFixture.h"

#include <cstddef>

namespace pellux::bench {

// How a floor copies the raw region.
enum class FloorCopy {
    ReadWrite,      // pread and pwrite through a buffer of its own
    CopyFileRange,  // copy_file_range(2): inside the kernel, or by sharing blocks where the file system does
};

// The bare floor of an import: the same reads and writes, done with plain
// system calls and nothing else. It reads the block and the stored length,
// copies the raw region (`copy`: through a buffer of its own, `chunkBytes` at
// a time, or with copy_file_range alone), then writes the rewritten block and
// the new length. Leaves the target exactly as the import does. With
// `durable` it then waits for the target's data to reach the disk (one
// fdatasync), as an import that reports success only once its bytes are
// durable must.
void FloorImport(const ImportWork& work, FloorCopy copy, std::size_t chunkBytes, bool durable);

}  // namespace pellux::bench
