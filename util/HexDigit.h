#pragma once

namespace pellux {

// The upper-case hexadecimal digit of the low four bits of value.
[[nodiscard]] constexpr char HexDigit(unsigned value) noexcept {
    return "0123456789ABCDEF"[value & 0xFu];
}

}  // namespace pellux
