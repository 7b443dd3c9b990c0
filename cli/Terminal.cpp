/*
 * Asks the platform whether descriptor 2 or 1 is attached to a terminal.
 */
#include "cli/Terminal.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pellux::cli {

bool StandardErrorIsTerminal() noexcept {
#ifdef _WIN32
    // Success is any non-zero value, not necessarily 1.
    return _isatty(2) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

bool StandardOutputIsTerminal() noexcept {
#ifdef _WIN32
    return _isatty(1) != 0;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

}  // namespace pellux::cli
