# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers; the tests
# run under Wine through the crossing emulator.
#
# The -posix compilers are used because their thread model gives std::thread
# and std::mutex, which GoogleTest needs; -static keeps the MinGW runtime DLLs
# (libstdc++, libgcc, winpthread) out of the picture, so an .exe runs under
# Wine or on Windows by itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELLUX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELLUX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELLUX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PELLUX_MINGW_PREFIX}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Libraries and headers come from the MinGW sysroot and from the prefixes the
# build adds (CMAKE_PREFIX_PATH / CMAKE_FIND_ROOT_PATH), never from the host's
# /usr: a host header or archive in a Windows build only fails later and worse.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${PELLUX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(PELLUX_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PELLUX_WINE})
