#pragma once

// The files on the local disks, reached through the calls this system offers
// best: positioned reads and writes where POSIX is there, the standard
// library's file streams elsewhere.
#if defined(PELLUX_POSIX_FILES)
#include "engine/files/PosixFileSystem.h"

namespace pellux {
using RealFileSystem = PosixFileSystem;
}  // namespace pellux
#else
#include "engine/files/StreamFileSystem.h"

namespace pellux {
using RealFileSystem = StreamFileSystem;
}  // namespace pellux
#endif
