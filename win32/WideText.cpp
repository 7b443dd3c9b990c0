/*
 * Converts between UTF-16 and UTF-8 in two passes: a call with no buffer measures the result, then
 * a second fills a string of exactly that size.
 */
#include "win32/WideText.h"

#include "win32/Windows.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace pellux::win32 {
namespace {

// The conversion functions count in int; a field never holds 2 GiB.
[[nodiscard]] int Length(std::size_t size) {
    // Capped because a plain cast could turn negative, and -1 tells the conversion functions to
    // look for a terminator.
    return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

std::string ToFieldText(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int wide = Length(text.size());
    // The explicit length keeps a terminator out of the count: L"é" is one unit in, two bytes out.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(std::max(length, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, result.data(), length, nullptr, nullptr);
    return result;
}

std::wstring FromFieldText(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int narrow = Length(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow, nullptr, 0);
    // A failed measurement returns 0, which gives an empty text.
    std::wstring result(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), narrow, result.data(), length);
    return result;
}

}  // namespace pellux::win32
