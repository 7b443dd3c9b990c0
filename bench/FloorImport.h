#pragma once

#include "bench/ImportFixture.h"

#include <cstddef>

namespace pellux::bench {

// The bare floor of an import: the same reads and writes, done with plain
// positioned reads and writes and nothing else. It reads the block and the
// stored length, copies the raw region through a buffer of its own,
// `chunkBytes` at a time, then writes the rewritten block and the new length.
// Leaves the target exactly as the import does. With `durable` it then waits
// for the target's data to reach the disk (one fdatasync), as an import that
// reports success only once its bytes are durable must.
void FloorImport(const ImportWork& work, std::size_t chunkBytes, bool durable);

}  // namespace pellux::bench
