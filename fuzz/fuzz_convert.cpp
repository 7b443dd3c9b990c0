// Every clsConvert operation on the input as a text, on one instance in turn
// (as a caller would use it), with the results checked against what each
// operation promises: digit alphabets and lengths, the empty text for a wrong
// length, only the named failures and only where they apply, and the round
// trips back to the first text.
#include "fuzz/FuzzCheck.h"
#include "util/ConvertError.h"
#include "util/clsConvert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using pellux::clsConvert;
using pellux::fuzz::Check;

[[nodiscard]] bool AllOf(std::string_view text, std::string_view alphabet) {
    return text.find_first_not_of(alphabet) == std::string_view::npos;
}

[[nodiscard]] unsigned Code(char c) {
    return static_cast<unsigned char>(c);
}

[[nodiscard]] std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// The renderings with a fixed number of digits per character, and the
// readings that take them back.
struct FixedRendering {
    const char* Name;
    std::string (clsConvert::*Render)(std::string);
    std::string (clsConvert::*ReadBack)(std::string);
    unsigned Base;
    std::size_t Width;  // digits per character
};

constexpr FixedRendering FixedRenderings[] = {
    {"StrToBin / BinToStr", &clsConvert::StrToBin, &clsConvert::BinToStr, 2, 8},
    {"StrToHex / HexToStr", &clsConvert::StrToHex, &clsConvert::HexToStr, 16, 2},
    {"StrToAsc / AscToStr", &clsConvert::StrToAsc, &clsConvert::AscToStr, 10, 3},
};

[[nodiscard]] int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;  // the renderings write upper case only
}

// Each rendering: the digits of every character give its code, and the
// reading gives the text back while the digit text is within the limit.
void CheckFixedRendering(clsConvert& convert, const FixedRendering& rendering, const std::string& text) {
    const bool fits = text.size() <= clsConvert::MaxLength;
    std::string digits;
    try {
        digits = (convert.*rendering.Render)(text);
    } catch (const pellux::ConvertOverflow&) {
        Check(!fits, rendering.Name);
        return;
    }
    Check(fits && digits.size() == rendering.Width * text.size(), rendering.Name);
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        for (std::size_t k = 0; k < rendering.Width; ++k) {
            const int digit = DigitValue(digits[rendering.Width * i + k]);
            Check(digit >= 0 && static_cast<unsigned>(digit) < rendering.Base, rendering.Name);
            value = value * rendering.Base + static_cast<unsigned>(digit);
        }
        Check(value == Code(text[i]), rendering.Name);
    }
    if (digits.size() <= clsConvert::MaxLength) {
        Check((convert.*rendering.ReadBack)(digits) == text, rendering.Name);
    }
}

// The renderings: alphabet, length and what the digits say, then the way back.
void CheckRenderings(clsConvert& convert, const std::string& text) {
    for (const FixedRendering& rendering : FixedRenderings) {
        CheckFixedRendering(convert, rendering, text);
    }

    const bool fits = text.size() <= clsConvert::MaxLength;
    try {
        const std::string oct = convert.StrToOct(text);
        Check(fits, "StrToOct converted a text over the length limit");
        // Read back group by group: "0" and one digit for codes below 8, three
        // digits from there on, the first of them "0" for codes below 64.
        std::size_t at = 0;
        for (const char c : text) {
            const std::size_t width = Code(c) < 8 ? 2 : 3;
            Check(at + width <= oct.size(), "StrToOct: too few digits");
            const std::string_view group(oct.data() + at, width);
            Check(AllOf(group, "01234567"), "StrToOct: octal digits only");
            unsigned value = 0;
            for (const char digit : group) {
                value = value * 8 + static_cast<unsigned>(digit - '0');
            }
            Check(value == Code(c) && (group[0] == '0') == (Code(c) < 64),
                  "StrToOct: the group is the code with one leading zero below three digits");
            at += width;
        }
        Check(at == oct.size(), "StrToOct: digits left over");
    } catch (const pellux::ConvertOverflow&) {
        Check(!fits, "StrToOct overflowed within the length limit");
    }

    const std::string reversed = convert.StrRev(text);
    Check(std::equal(reversed.begin(), reversed.end(), text.rbegin(), text.rend()), "StrRev reverses");
}

// The readings of digit texts, with the input taken as a digit text.
void CheckReadings(clsConvert& convert, const std::string& digits) {
    const bool fits = digits.size() <= clsConvert::MaxLength;

    try {
        const std::string text = convert.HexToStr(digits);
        if (digits.size() % 2 != 0) {
            Check(text.empty(), "HexToStr of an odd length gives the empty text");
        } else {
            Check(fits, "HexToStr converted a text over the length limit");
            Check(text.size() == digits.size() / 2, "HexToStr: one character per pair");
            if (AllOf(digits, "0123456789ABCDEFabcdef")) {
                Check(convert.StrToHex(text) == Upper(digits), "StrToHex(HexToStr(x)) == x in upper case");
            }
        }
    } catch (const pellux::ConvertTypeMismatch&) {
        Check(digits.size() % 2 == 0 && fits && !AllOf(digits, "0123456789ABCDEFabcdef"),
              "HexToStr: type mismatch only for a pair that is not hexadecimal");
    } catch (const pellux::ConvertOverflow&) {
        Check(digits.size() % 2 == 0 && !fits, "HexToStr: overflow only over the length limit");
    }

    try {
        const std::string text = convert.AscToStr(digits);
        if (digits.size() % 3 != 0) {
            Check(text.empty(), "AscToStr of a length not a multiple of 3 gives the empty text");
        } else {
            Check(fits, "AscToStr converted a text over the length limit");
            Check(text.size() == digits.size() / 3, "AscToStr: one character per group");
            if (AllOf(digits, "0123456789")) {
                Check(convert.StrToAsc(text) == digits, "StrToAsc(AscToStr(x)) == x");
            }
        }
    } catch (const pellux::ConvertTypeMismatch&) {
        Check(digits.size() % 3 == 0 && fits && !AllOf(digits, "0123456789"),
              "AscToStr: type mismatch only for a group that is not decimal");
    } catch (const pellux::ConvertInvalidArgument&) {
        bool above255 = false;
        for (std::size_t at = 0; at + 3 <= digits.size(); at += 3) {
            const std::string_view group(digits.data() + at, 3);
            above255 = above255 || (AllOf(group, "0123456789") && group > "255");
        }
        Check(digits.size() % 3 == 0 && fits && above255, "AscToStr: invalid argument only for a group above 255");
    } catch (const pellux::ConvertOverflow&) {
        Check(digits.size() % 3 == 0 && !fits, "AscToStr: overflow only over the length limit");
    }

    const bool decimal = AllOf(digits, "0123456789");
    try {
        const std::string hex = convert.BinToHex(digits);
        if (digits.size() % 8 != 0) {
            Check(hex.empty(), "BinToHex of a length not a multiple of 8 gives the empty text");
        } else {
            Check(fits && decimal, "BinToHex converted a text it should refuse");
            Check(hex.size() == digits.size() / 4 && AllOf(hex, "0123456789ABCDEF"),
                  "BinToHex: one hexadecimal digit per four binary digits");
            for (std::size_t i = 0; i < hex.size(); ++i) {
                unsigned value = 0;
                for (std::size_t bit = 0; bit < 4; ++bit) {
                    value = value * 2 + (digits[4 * i + bit] == '1' ? 1u : 0u);
                }
                Check(hex[i] == "0123456789ABCDEF"[value], "BinToHex: only 1 is a set bit");
            }
            Check(convert.BinToStr(digits) == convert.HexToStr(hex), "BinToStr(x) == HexToStr(BinToHex(x))");
        }
    } catch (const pellux::ConvertTypeMismatch&) {
        Check(digits.size() % 8 == 0 && fits && !decimal, "BinToHex: type mismatch only for a non-digit");
    } catch (const pellux::ConvertOverflow&) {
        Check(digits.size() % 8 == 0 && !fits, "BinToHex: overflow only over the length limit");
    }

    try {
        const std::string text = convert.BinToStr(digits);
        Check(digits.size() % 8 == 0 ? text.size() == digits.size() / 8 : text.empty(),
              "BinToStr: one character per 8 digits, the empty text for a wrong length");
    } catch (const pellux::ConvertTypeMismatch&) {
        Check(digits.size() % 8 == 0 && fits && !decimal, "BinToStr: type mismatch only for a non-digit");
    } catch (const pellux::ConvertOverflow&) {
        Check(digits.size() % 8 == 0 && !fits, "BinToStr: overflow only over the length limit");
    }
}

// Inputs are short, so a leading byte FF stretches the rest (repeated) to the
// length in the next two bytes (below 34000): the length limit and the
// lengths just under it, where the round trips stop, get reached too.
[[nodiscard]] std::string TextOf(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (size < 4 || data[0] != 0xFF) {
        return std::string(input);
    }
    const std::size_t length = (std::size_t{data[1]} << 8U | data[2]) * 34000 / 65536;
    const std::string_view pattern = input.substr(3);
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        text.append(pattern.substr(0, length - text.size()));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = TextOf(data, size);

    int errorShown = 0;
    clsConvert convert([&errorShown](const std::string& message) {
        Check(message == clsConvert::ErrorMessage, "Error_ shows its fixed message");
        ++errorShown;
    });
    CheckRenderings(convert, input);
    CheckReadings(convert, input);
    convert.Error_();
    Check(errorShown == 1, "Error_ shows its message once");
    return 0;
}
