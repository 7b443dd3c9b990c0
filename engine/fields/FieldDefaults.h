#pragma once

#include <string_view>

namespace pellux::defaults {

// The texts the window's fields start with; the headless command uses the same
// ones, so a script that leaves an option out gets what the window would do.
inline constexpr std::string_view File1 = "";
inline constexpr std::string_view File2 = "";
inline constexpr std::string_view Offset1 = "10A4BC48";
inline constexpr std::string_view Size1 = "7304";
inline constexpr std::string_view Offset2 = "294F484";
inline constexpr std::string_view Size2 = "8860";
inline constexpr std::string_view ident1 = "890CFDED";
inline constexpr std::string_view ident2 = "D40448E6";

}  // namespace pellux::defaults
