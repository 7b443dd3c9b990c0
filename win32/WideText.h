#pragma once

#include <string>
#include <string_view>

namespace pellux::win32 {

// The engine takes every field text as UTF-8, paths included, on every
// platform (its Windows file access turns them into wide paths). Windows'
// 8-bit code page cannot hold every file name, so the window reads its fields
// as UTF-16 and hands them over as UTF-8; the number and identifier fields hold
// ASCII digits, the same in both. These two are the only crossings.
// A text that is not valid UTF-16 (a lone surrogate) or UTF-8 keeps its valid
// parts, with U+FFFD in place of the rest.
[[nodiscard]] std::string ToFieldText(std::wstring_view text);
[[nodiscard]] std::wstring FromFieldText(std::string_view text);

}  // namespace pellux::win32
