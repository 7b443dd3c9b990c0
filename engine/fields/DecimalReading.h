#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellux {

// The largest Size1: the block then holds 2,147,483,647 bytes, the most a
// 32-bit signed size can count.
inline constexpr std::int32_t MaxSize1 = 2'147'483'646;

// Size1: decimal digits (leading zeros allowed) with optional blanks or tabs
// around them, 0 to MaxSize1. Anything else (empty, a sign, a fraction,
// separators, letters, a larger number) gives nothing.
[[nodiscard]] std::optional<std::int32_t> ReadSize1(std::string_view text) noexcept;

// The text the Size2 field is rewritten to at the start of every run: the
// longest leading part that forms a decimal number (blanks, tabs and line
// feeds ignored; optional sign, digits, decimal point, exponent), written in
// its usual short form. "8860" stays "8860", "12abc" gives "12", "" gives "0",
// " 1.50" gives "1.5", "2e3" gives "2000".
[[nodiscard]] std::string NormaliseSize2(std::string_view text);

}  // namespace pellux
