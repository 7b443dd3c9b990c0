#pragma once

#include <string_view>

namespace pellux::cli {

// What every line pellux-import writes to standard error starts with, so that
// a script's log tells which program said it.
inline constexpr std::string_view MessagePrefix = "pellux-import: ";

}  // namespace pellux::cli
