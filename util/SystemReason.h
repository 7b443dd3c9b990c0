#pragma once

#include <string>
#include <string_view>

namespace pellux {

// The system's wording for an error number, as strerror gives it ("No such
// file or directory", "No space left on device"); `fallback` where the call
// that failed left no number (0).
[[nodiscard]] std::string SystemReason(int code, std::string_view fallback = "unknown error");

}  // namespace pellux
