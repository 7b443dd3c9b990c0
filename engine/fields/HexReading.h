#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellux {

struct HexReading {
    std::int32_t Value = 0;      // the first eight digits as a 32-bit two's-complement number
    std::size_t DigitCount = 0;  // every digit taken, so callers can refuse more than eight
};

// The one rule by which hexadecimal field texts are read: blanks, tabs and
// line feeds anywhere are ignored; digits (0-9, A-F, a-f) are taken from the
// start up to the first other character ("1G" reads as 1, "0x10" as 0); no
// digits read as 0. "FFFFFFFF" reads as -1.
[[nodiscard]] HexReading ReadHex(std::string_view text) noexcept;

// Whether `text`, blanks, tabs and line feeds aside, starts with the radix
// prefix 0x or 0X, which the hex reading takes as the digit 0 and stops at.
[[nodiscard]] bool StartsWithHexPrefix(std::string_view text) noexcept;

}  // namespace pellux
