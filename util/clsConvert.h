#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pellux {

// Renders a text as binary, hexadecimal, decimal or octal digits, one group of
// digits per character, reads binary, hexadecimal and decimal digit texts back,
// and reverses a text.
//
// A text is a byte string: each char is one character whose code is its
// unsigned value, 0 to 255; the character with code 0 is an ordinary
// character. Digit texts written here use "0"-"9" and upper-case "A"-"F".
// Every operation takes its argument by value and returns a new text.
//
// Failures are exceptions from util/ConvertError.h; a failed operation
// returns no text:
// - ConvertTypeMismatch: a digit group that holds no number (HexToStr,
//   AscToStr) or a character in a binary text that is not a decimal digit
//   (BinToHex, BinToStr);
// - ConvertInvalidArgument: a decimal group above 255 (AscToStr);
// - ConvertOverflow: a text of more than MaxLength characters that passes the
//   operation's length test (every operation but StrRev).
// A digit text of the wrong length is no failure: the result is the empty text.
//
// Positions: the operations that walk a text keep their loop position in the
// 16-bit members CharPos (1-based position of the character or digit group
// being converted) and BitPos (1 to 4, the digit within a half group; only
// BinToHex uses it). Both start at 0, are never reset, and keep the last
// position reached when an operation ends, also when it fails. The length
// and overflow tests run before the walk and leave them as they were. StrRev
// and Error_ touch neither, and BinToStr has no walk of its own, so the
// nested calls (StrRev inside StrToBin, BinToHex then HexToStr inside
// BinToStr) disturb no caller's position. An instance
// therefore serves one operation at a time; separate instances are
// independent.
class clsConvert {
public:
    // The text that Error_ hands to its message function.
    static constexpr std::string_view ErrorMessage =
        "Error checking: check for typos and make sure the format type is correct.";

    // The longest text a 16-bit loop position can walk.
    static constexpr std::size_t MaxLength = 32766;

    // showCriticalMessage shows a modal message box with the critical icon,
    // one OK button and the application's title, and returns when the user
    // closes it; it is what Error_ calls. Without one, Error_ does nothing.
    explicit clsConvert(std::function<void(const std::string&)> showCriticalMessage = {});

    // 8 binary digits per character, most significant first.
    [[nodiscard]] std::string StrToBin(std::string Data);
    // The characters of Data in reverse order; any length, touches no position.
    [[nodiscard]] std::string StrRev(std::string Data) const;
    // 2 hexadecimal digits per character.
    [[nodiscard]] std::string StrToHex(std::string Data);
    // 3 decimal digits per character, with leading zeros.
    [[nodiscard]] std::string StrToAsc(std::string Data);
    // The code in octal, with one "0" in front when it has fewer than three
    // digits (codes 0 to 63). Nothing reads this form back.
    [[nodiscard]] std::string StrToOct(std::string Data);
    // One character per pair of hexadecimal digits (either case); the empty
    // text when the length is odd.
    [[nodiscard]] std::string HexToStr(std::string Data);
    // Shows ErrorMessage through the message function; changes no state and
    // is called by no other operation.
    void Error_() const;
    // 2 hexadecimal digits per 8 binary digits; the empty text when the length
    // is not a multiple of 8. "1" is a set bit, "0" and "2" to "9" clear bits.
    [[nodiscard]] std::string BinToHex(std::string Data);
    // One character per group of 3 decimal digits; the empty text when the
    // length is not a multiple of 3.
    [[nodiscard]] std::string AscToStr(std::string Data);
    // One character per 8 binary digits (HexToStr of BinToHex); the empty
    // text when the length is not a multiple of 8.
    [[nodiscard]] std::string BinToStr(std::string Data);

    // The loop positions as the last operation left them.
    [[nodiscard]] std::int16_t CharPos() const noexcept { return CharPos_; }
    [[nodiscard]] std::int16_t BitPos() const noexcept { return BitPos_; }

private:
    // The value 0 to 15 of four binary digits at 0-based offset `offset` of
    // the group at CharPos, walking BitPos over them.
    [[nodiscard]] unsigned BinaryHalfValue(std::string_view half, std::size_t offset);

    std::function<void(const std::string&)> showCriticalMessage_;
    std::int16_t CharPos_ = 0;
    std::int16_t BitPos_ = 0;
};

}  // namespace pellux
