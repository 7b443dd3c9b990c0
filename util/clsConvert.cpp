#include "util/clsConvert.h"

#include "util/ConvertError.h"
#include "util/HexDigit.h"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

namespace pellux {

namespace {

[[nodiscard]] std::string FailureMessage(std::string_view operation, std::string_view what, std::size_t position) {
    std::string message(operation);
    message += ": ";
    message += what;
    message += " at position ";
    message += std::to_string(position);
    return message;
}

[[nodiscard]] unsigned CodeOf(char character) noexcept {
    return static_cast<unsigned char>(character);
}

// Reads all of digits as one unsigned number in the given base; false when
// they hold anything else (a blank, a sign, a point, a wrong digit).
[[nodiscard]] bool ReadWhole(std::string_view digits, int base, unsigned& value) noexcept {
    const char* const last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value, base);
    return error == std::errc{} && end == last;
}

// Builds a result by calling appendGroup(result, group) for each group of
// `step` characters of data in turn, with charPos at the group's 1-based
// position. The loop position is 16-bit, so a longer text than it can walk is
// refused before any work, leaving charPos as it was.
template <class AppendGroup>
[[nodiscard]] std::string WalkGroups(std::int16_t& charPos, std::string_view operation, std::string_view data,
                                     std::size_t step, std::size_t outputPerGroup, AppendGroup appendGroup) {
    if (data.size() > clsConvert::MaxLength) {
        throw ConvertOverflow(std::string(operation) + ": a text of " + std::to_string(data.size()) +
                              " characters is longer than the " + std::to_string(clsConvert::MaxLength) +
                              " that can be converted");
    }
    std::string result;
    result.reserve(data.size() / step * outputPerGroup);
    const auto length = static_cast<std::int16_t>(data.size());
    // With length at most MaxLength the last advance ends at length + 1, so
    // charPos never leaves its 16-bit range.
    for (charPos = 1; charPos <= length; charPos = static_cast<std::int16_t>(charPos + static_cast<int>(step))) {
        appendGroup(result, data.substr(static_cast<std::size_t>(charPos - 1), step));
    }
    return result;
}

}  // namespace

clsConvert::clsConvert(std::function<void(const std::string&)> showCriticalMessage)
    : showCriticalMessage_(std::move(showCriticalMessage)) {}

std::string clsConvert::StrToBin(std::string Data) {
    return WalkGroups(CharPos_, "StrToBin", Data, 1, 8, [this](std::string& result, std::string_view character) {
        std::string bits;  // least significant first; 8 fit the string's inline buffer
        for (unsigned code = CodeOf(character.front()); code != 0; code /= 2) {
            bits += (code % 2 != 0) ? '1' : '0';
        }
        bits.resize(8, '0');
        result += StrRev(std::move(bits));
    });
}

std::string clsConvert::StrRev(std::string Data) const {
    return {Data.rbegin(), Data.rend()};
}

std::string clsConvert::StrToHex(std::string Data) {
    return WalkGroups(CharPos_, "StrToHex", Data, 1, 2, [](std::string& result, std::string_view character) {
        const unsigned code = CodeOf(character.front());
        result += HexDigit(code / 16);
        result += HexDigit(code % 16);
    });
}

std::string clsConvert::StrToAsc(std::string Data) {
    return WalkGroups(CharPos_, "StrToAsc", Data, 1, 3, [](std::string& result, std::string_view character) {
        const unsigned code = CodeOf(character.front());
        result += static_cast<char>('0' + code / 100);
        result += static_cast<char>('0' + code / 10 % 10);
        result += static_cast<char>('0' + code % 10);
    });
}

std::string clsConvert::StrToOct(std::string Data) {
    return WalkGroups(CharPos_, "StrToOct", Data, 1, 3, [](std::string& result, std::string_view character) {
        std::array<char, 3> digits{};  // 377 is the longest
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), CodeOf(character.front()), 8).ptr;
        if (end - digits.data() < 3) {
            result += '0';
        }
        result.append(digits.data(), end);
    });
}

std::string clsConvert::HexToStr(std::string Data) {
    if (Data.size() % 2 != 0) {
        return {};
    }
    return WalkGroups(CharPos_, "HexToStr", Data, 2, 1, [this](std::string& result, std::string_view pair) {
        unsigned code = 0;
        if (!ReadWhole(pair, 16, code)) {
            throw ConvertTypeMismatch(
                FailureMessage("HexToStr", "the pair is not a hexadecimal number", static_cast<std::size_t>(CharPos_)));
        }
        result += static_cast<char>(code);
    });
}

void clsConvert::Error_() const {
    if (showCriticalMessage_) {
        showCriticalMessage_(std::string(ErrorMessage));
    }
}

std::string clsConvert::BinToHex(std::string Data) {
    if (Data.size() % 8 != 0) {
        return {};
    }
    return WalkGroups(CharPos_, "BinToHex", Data, 8, 2, [this](std::string& result, std::string_view group) {
        result += HexDigit(BinaryHalfValue(group.substr(0, 4), 0));
        result += HexDigit(BinaryHalfValue(group.substr(4, 4), 4));
    });
}

unsigned clsConvert::BinaryHalfValue(std::string_view half, std::size_t offset) {
    unsigned value = 0;
    for (BitPos_ = 1; BitPos_ <= 4; BitPos_ = static_cast<std::int16_t>(BitPos_ + 1)) {
        const char digit = half[static_cast<std::size_t>(BitPos_ - 1)];
        // Each digit counts by its numeric value: only 1 sets the bit, the
        // other decimal digits leave it clear.
        if (digit < '0' || digit > '9') {
            throw ConvertTypeMismatch(
                FailureMessage("BinToHex", "the character is not a decimal digit",
                               static_cast<std::size_t>(CharPos_) + offset + static_cast<std::size_t>(BitPos_ - 1)));
        }
        if (digit == '1') {
            value += 1u << (4 - BitPos_);
        }
    }
    return value;
}

std::string clsConvert::AscToStr(std::string Data) {
    if (Data.size() % 3 != 0) {
        return {};
    }
    return WalkGroups(CharPos_, "AscToStr", Data, 3, 1, [this](std::string& result, std::string_view group) {
        const auto position = static_cast<std::size_t>(CharPos_);
        unsigned code = 0;
        if (!ReadWhole(group, 10, code)) {
            throw ConvertTypeMismatch(FailureMessage("AscToStr", "the group is not a decimal number", position));
        }
        if (code > 255) {
            throw ConvertInvalidArgument(FailureMessage(
                "AscToStr", "the group " + std::string(group) + " is no character code (0 to 255)", position));
        }
        result += static_cast<char>(code);
    });
}

std::string clsConvert::BinToStr(std::string Data) {
    if (Data.size() % 8 != 0) {
        return {};
    }
    return HexToStr(BinToHex(std::move(Data)));
}

}  // namespace pellux
