#include "util/QuotedText.h"

#include <cstdint>

namespace pellux {

namespace {

constexpr std::string_view Ellipsis = "...";

[[nodiscard]] std::string HexEscape(char prefix, std::uint32_t value, int digits) {
    static constexpr std::string_view Digits = "0123456789ABCDEF";
    std::string escaped{'\\', prefix};
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        escaped += Digits[(value >> static_cast<unsigned>(shift)) & 0xFU];
    }
    return escaped;
}

[[nodiscard]] bool IsContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

// The length of the valid UTF-8 sequence at the start of `text` and the code
// point it encodes; length 0 when the first byte starts none (overlong forms
// and surrogates included).
struct Utf8Sequence {
    std::size_t Length = 0;
    std::uint32_t CodePoint = 0;
};

// The lead byte of each sequence length: the bits that mark it (Mask) and
// their value (Marker), and the smallest code point that needs that length.
struct LeadByte {
    unsigned char Mask;
    unsigned char Marker;
    std::size_t Length;
    std::uint32_t Smallest;
};

constexpr LeadByte LeadBytes[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};

[[nodiscard]] Utf8Sequence DecodeUtf8(std::string_view text) noexcept {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80U) {
        return {1, lead};
    }
    const LeadByte* kind = nullptr;
    for (const LeadByte& candidate : LeadBytes) {
        if ((lead & candidate.Mask) == candidate.Marker) {
            kind = &candidate;
        }
    }
    if (kind == nullptr) {
        return {};
    }
    const std::size_t length = kind->Length;
    std::uint32_t value = lead & static_cast<unsigned char>(~kind->Mask);
    if (text.size() < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte)) {
            return {};
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    if (value < kind->Smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {};
    }
    return {length, value};
}

// How one character is shown; empty when it is shown as it is. A quote
// needs escaping only inside quotes.
[[nodiscard]] std::string Escape(std::uint32_t codePoint, bool quoted) {
    switch (codePoint) {
        case '"':
            return quoted ? "\\\"" : "";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (codePoint < 0x20 || codePoint == 0x7F) {
        return HexEscape('x', codePoint, 2);
    }
    if (codePoint >= 0x80 && codePoint <= 0x9F) {
        return HexEscape('u', codePoint, 4);
    }
    return {};
}

[[nodiscard]] std::string ShownText(std::string_view text, bool quoted) {
    std::string shown;
    std::size_t at = 0;
    while (at < text.size()) {
        if (at >= QuotedTextMaxBytes) {
            shown += Ellipsis;
            break;
        }
        const Utf8Sequence sequence = DecodeUtf8(text.substr(at));
        if (sequence.Length == 0) {
            shown += HexEscape('x', static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        const std::string escaped = Escape(sequence.CodePoint, quoted);
        shown += escaped.empty() ? text.substr(at, sequence.Length) : std::string_view(escaped);
        at += sequence.Length;
    }
    return shown;
}

}  // namespace

std::string QuotedText(std::string_view text) {
    return '"' + ShownText(text, true) + '"';
}

std::string EscapedText(std::string_view text) {
    return ShownText(text, false);
}

}  // namespace pellux
