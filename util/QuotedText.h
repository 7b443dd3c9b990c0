#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellux {

// The most bytes of a text that a message shows; a field may hold megabytes
// and a message box or a terminal line must stay readable.
inline constexpr std::size_t QuotedTextMaxBytes = 256;

// A text typed by a user or found on disk (a field text, a path), made safe to
// put in a message: in double quotes; a quote inside as \"; line feeds,
// carriage returns and tabs as \n, \r and \t; every other control character
// (C0, DEL, and C1 such as U+009B, which terminals also obey) and every byte
// that is not part of valid UTF-8 as \xNN or \uNNNN. Letters beyond ASCII stay
// as they are, and so do backslashes, the separator of Windows paths. A text
// longer than QuotedTextMaxBytes is cut there, at a character's boundary, and
// ends in "..." inside the quotes.
[[nodiscard]] std::string QuotedText(std::string_view text);

// The same without the quotes (and with a quote inside left as it is), for a
// message that someone else wrote around texts a user typed: the argument
// parser's.
[[nodiscard]] std::string EscapedText(std::string_view text);

}  // namespace pellux
