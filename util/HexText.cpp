/*
 * Collects digits lowest first, pads, then reverses: 0x1A with 4 digits goes A1, A100, 001A.
 */
#include "util/HexText.h"

#include "util/HexDigit.h"

#include <algorithm>

namespace pellux {

std::string HexText(std::uint64_t value, std::size_t digits) {
    std::string text;
    // Tested last so that 0 still yields one digit.
    do {
        text += HexDigit(static_cast<unsigned>(value % 16));
        value /= 16;
    } while (value != 0);
    if (text.size() < digits) {
        text.append(digits - text.size(), '0');
    }
    std::reverse(text.begin(), text.end());
    return text;
}

}  // namespace pellux
