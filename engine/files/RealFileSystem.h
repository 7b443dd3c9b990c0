#pragma once

// The files on the local disks, reached through the calls this system offers
// best: positioned reads and writes, durable syncs and locks through POSIX
// where it is there, through the Win32 file API on Windows.
#if defined(PELLUX_POSIX_FILES)
#include "engine/files/PosixFileSystem.h"

namespace pellux {
using RealFileSystem = PosixFileSystem;
}  // namespace pellux
#elif defined(_WIN32)
#include "engine/files/Win32FileSystem.h"

namespace pellux {
using RealFileSystem = Win32FileSystem;
}  // namespace pellux
#else
#error "no file access for this system: Pellux needs POSIX or the Win32 file API"
#endif
