#include "engine/fields/DecimalReading.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace pellux {

namespace {

[[nodiscard]] bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

[[nodiscard]] std::size_t SkipDigits(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
    }
    return i;
}

// Length of the longest leading part of s that reads as a decimal number
// without its sign: digits, an optional fraction, an optional exponent that
// has digits of its own. 0 when s starts with no number at all.
[[nodiscard]] std::size_t NumberLength(std::string_view s) noexcept {
    std::size_t i = SkipDigits(s, 0);
    bool anyDigit = i > 0;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fractionEnd = SkipDigits(s, i + 1);
        anyDigit = anyDigit || fractionEnd > i + 1;
        i = fractionEnd;
    }
    if (!anyDigit) {
        return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        const std::size_t exponentEnd = SkipDigits(s, j);
        if (exponentEnd > j) {
            i = exponentEnd;
        }
    }
    return i;
}

// For a number text that does not fit a double: whether it is too small
// (it then reads as 0) rather than too large. Such a text is tiny when its
// exponent is negative or its whole part is zero.
[[nodiscard]] bool IsBelowSmallestDouble(std::string_view number) noexcept {
    const std::size_t exponentAt = number.find_first_of("eE");
    if (exponentAt != std::string_view::npos && number.substr(exponentAt + 1).starts_with('-')) {
        return true;
    }
    const std::string_view whole = number.substr(0, number.find_first_of(".eE"));
    return whole.find_first_not_of('0') == std::string_view::npos;
}

}  // namespace

std::optional<std::int32_t> ReadSize1(std::string_view text) noexcept {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t';
    };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > MaxSize1) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(value);
}

std::string NormaliseSize2(std::string_view text) {
    std::string packed;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') {
            packed += c;
        }
    }
    std::string_view s = packed;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::size_t length = NumberLength(s);
    double value = 0.0;
    if (length > 0) {
        const auto [end, error] = std::from_chars(s.data(), s.data() + length, value);
        if (error == std::errc::result_out_of_range) {
            value = IsBelowSmallestDouble(s.substr(0, length)) ? 0.0 : std::numeric_limits<double>::max();
        }
        static_cast<void>(end);
    }
    if (negative && value != 0.0) {
        value = -value;
    }
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    static_cast<void>(error);  // 64 characters hold every double in its shortest form
    return std::string(buffer, end);
}

}  // namespace pellux
