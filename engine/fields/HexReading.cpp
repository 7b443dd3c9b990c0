/*
 * Reads hexadecimal field text leniently: one pass skips blanks and ends at the first foreign
 * character, and no input is an error. Callers judge the digit count and the sign themselves.
 */
#include "engine/fields/HexReading.h"

namespace pellux {

namespace {

// The value of one hexadecimal digit, or -1 when c is none.
[[nodiscard]] int HexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

HexReading ReadHex(std::string_view text) noexcept {
    HexReading reading;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            continue;
        }
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            break;
        }
        // Later digits are counted but not shifted in, which would push the first ones out:
        // "123456789" gives hex 12345678 and a count of 9.
        if (reading.DigitCount < 8) {
            value = value << 4U | static_cast<std::uint32_t>(digit);
        }
        ++reading.DigitCount;
    }
    reading.Value = static_cast<std::int32_t>(value);
    return reading;
}

bool StartsWithHexPrefix(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string_view::npos || text[first] != '0') {
        return false;
    }
    // Blanks between the two characters are skipped too, so "0 x1F" counts, while "00x1" does not.
    const std::size_t second = text.find_first_not_of(" \t\n", first + 1);
    return second != std::string_view::npos && (text[second] == 'x' || text[second] == 'X');
}

}  // namespace pellux
