/*
 * Words nonzero codes through the generic category, which takes errno values.
 */
#include "util/SystemReason.h"

#include <system_error>

namespace pellux {

std::string SystemReason(int code, std::string_view fallback) {
    return code != 0 ? std::generic_category().message(code) : std::string(fallback);
}

}  // namespace pellux
