#pragma once

#include <initializer_list>
#include <string>

namespace pellux::test {

// A text built from character codes, so that NUL and codes above 127 can be
// written as plainly as letters.
inline std::string Codes(std::initializer_list<int> codes) {
    std::string text;
    for (const int code : codes) {
        text += static_cast<char>(static_cast<unsigned char>(code));
    }
    return text;
}

// The text holding every character code 0 to 255 once, in order.
inline std::string AllCodes() {
    std::string text;
    for (int code = 0; code < 256; ++code) {
        text += static_cast<char>(static_cast<unsigned char>(code));
    }
    return text;
}

}  // namespace pellux::test
