#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellux {

// `value` in upper-case hexadecimal digits, most significant first, with no
// prefix and at least `digits` of them, 0 in front: 0x10A4BC48 gives
// "10A4BC48", 255 with 4 digits "00FF", 0 gives "0".
[[nodiscard]] std::string HexText(std::uint64_t value, std::size_t digits = 1);

}  // namespace pellux
