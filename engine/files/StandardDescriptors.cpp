#include "engine/files/StandardDescriptors.h"

#if defined(PELLUX_POSIX_FILES)
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace pellux {

ClosedStandardDescriptors OpenClosedStandardDescriptors() noexcept {
    ClosedStandardDescriptors closed;
#if defined(PELLUX_POSIX_FILES)
    bool* const wasClosed[] = {&closed.Input, &closed.Output, &closed.Error};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            *wasClosed[descriptor] = true;
            // The lowest free number is the closed one itself: those below
            // it are open by now.
            const int opened = open("/dev/null", O_RDWR);
            if (opened != descriptor) {
                // No null device, or none at that number: the process must
                // not go on to open its files there.
                _exit(126);
            }
        }
    }
#endif
    return closed;
}

}  // namespace pellux
