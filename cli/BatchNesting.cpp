#include "cli/BatchNesting.h"

#include <algorithm>

namespace pellux::cli {

namespace {

// The index of the last character of the string or comment that starts at
// `at` (a quote or #), counting the lines it passes in `line`. An unclosed
// one runs to the end of the text (or, but for a multi-line string, of its
// line), where the parser will find the fault.
[[nodiscard]] std::size_t SkipQuoted(std::string_view text, std::size_t at, std::size_t& line) {
    const char open = text[at];
    if (open == '#') {
        const std::size_t end = text.find('\n', at);
        return end == std::string_view::npos ? text.size() - 1 : end - 1;
    }
    const bool multiLine = text.substr(at, 3) == std::string_view(open == '"' ? "\"\"\"" : "'''");
    const bool escapes = open == '"';
    for (std::size_t i = at + (multiLine ? 3 : 1); i < text.size(); ++i) {
        const char c = text[i];
        if (escapes && c == '\\') {
            ++i;
            if (i < text.size() && text[i] == '\n') {
                ++line;
            }
        } else if (c == '\n') {
            if (!multiLine) {
                return i - 1;
            }
            ++line;
        } else if (c == open && (!multiLine || text.substr(i, 3) == text.substr(at, 3))) {
            return multiLine ? i + 2 : i;
        }
    }
    return text.size() - 1;
}

}  // namespace

std::optional<std::size_t> FirstLineTooDeep(std::string_view text, std::size_t limit) {
    std::size_t line = 1;
    std::size_t table = 0;     // the levels of the table the last header opened
    std::size_t brackets = 0;  // arrays and inline tables open around here
    std::size_t dots = 0;      // the parts of the key being read, but its first
    bool lineStart = true;
    bool inHeader = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool wasLineStart = lineStart;
        lineStart = false;
        switch (c) {
            case '\n':
                ++line;
                dots = 0;
                lineStart = true;
                break;
            case ' ':
            case '\t':
            case '\r':
                lineStart = wasLineStart;
                break;
            case '"':
            case '\'':
            case '#':
                i = SkipQuoted(text, i, line);
                break;
            case '[':
                if (wasLineStart && brackets == 0) {
                    inHeader = true;
                    table = 0;
                }
                [[fallthrough]];
            case '{':
                ++brackets;
                dots = 0;
                break;
            case ']':
            case '}':
                if (inHeader) {
                    // [[import]] closes twice; its first ] counts.
                    table = std::max(table, dots + brackets);
                    inHeader = brackets > 1;
                }
                brackets -= brackets > 0 ? 1 : 0;
                dots = 0;
                break;
            case '=':
            case ',':
                dots = 0;
                break;
            case '.':
                ++dots;
                break;
            default:
                break;
        }
        if (table + brackets + dots + 1 > limit) {
            return line;
        }
    }
    return std::nullopt;
}

}  // namespace pellux::cli
