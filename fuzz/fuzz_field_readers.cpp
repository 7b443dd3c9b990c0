// The readings of the window's field texts on random text: the hex reading
// (Offset1, Offset2, identifier pairs), the Size1 and Size2 readings and the
// split of an identifier into pairs. Each result is checked against the rule
// written out plainly here, and against texts that must read the same.
#include "engine/block/MatchTable.h"
#include "engine/block/RewriteIdentifier.h"
#include "engine/fields/DecimalReading.h"
#include "engine/fields/HexReading.h"
#include "engine/fields/ImportJob.h"
#include "fuzz/FuzzCheck.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

using pellux::fuzz::Check;

// Space, tab and newline are the whole set: a carriage return is not in it, so in CheckHexReading
// it ends the digits like a letter beyond F does.
[[nodiscard]] bool IsIgnored(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The hex rule spelled out: ignored characters skipped, digits from the start,
// the first eight of them as a 32-bit two's-complement number.
void CheckHexReading(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (IsIgnored(c)) {
            continue;
        }
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            // The first character that is neither ignored nor a digit ends the reading, even if
            // digits follow: "1 2G4" gives value 0x12 and a count of 2.
            break;
        }
        // Digits past the eighth are counted but leave the value alone, so it stays within 32
        // bits: "123456789" gives 0x12345678 and a count of 9.
        if (digits < 8) {
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        ++digits;
    }
    const pellux::HexReading reading = pellux::ReadHex(text);
    Check(reading.DigitCount == digits, "ReadHex: every leading digit counted");
    // Compared as unsigned, so that "FFFFFFFF", which reads as -1, matches 0xFFFFFFFF here.
    Check(static_cast<std::uint32_t>(reading.Value) == static_cast<std::uint32_t>(value),
          "ReadHex: the first eight digits as a 32-bit number");
}

void CheckSize1Reading(std::string_view text) {
    std::string_view trimmed = text;
    // Only spaces and tabs are trimmed, unlike in the hex rule: a newline stays and makes the text
    // one that ReadSize1 must refuse. Both loops test for empty first, since a text of blanks
    // alone is used up here.
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) {
        trimmed.remove_prefix(1);
    }
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
        trimmed.remove_suffix(1);
    }
    const bool digitsOnly = !trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string_view::npos;
    // A text of zeros alone has no other character to find, so the minimum turns npos into the
    // length and leaves an empty text instead of throwing. "007" leaves "7", "000" leaves nothing.
    const std::string_view significant = trimmed.substr(std::min(trimmed.find_first_not_of('0'), trimmed.size()));
    // The digits are never converted, so a text of any length can be judged without overflow.
    // Comparing as text orders by value only at equal length, which relies on MaxSize1 having ten
    // digits.
    const bool inRange =
        significant.size() < 10 || (significant.size() == 10 && significant <= std::to_string(pellux::MaxSize1));

    const std::optional<std::int32_t> size1 = pellux::ReadSize1(text);
    Check(size1.has_value() == (digitsOnly && inRange), "ReadSize1: decimal digits 0 to MaxSize1, blanks around");
    if (size1) {
        Check(*size1 >= 0 && std::to_string(*size1) == (significant.empty() ? "0" : std::string(significant)),
              "ReadSize1: the digits' value");
    }
}

void CheckSize2Normalising(std::string_view text, std::size_t blankAt) {
    const std::string normal = pellux::NormaliseSize2(text);
    Check(!normal.empty() && normal.find_first_of(" \t\n") == std::string::npos,
          "NormaliseSize2: a number text without blanks");
    double value = 0;
    const auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    // from_chars takes no leading blanks or plus sign and reports a value outside double's range,
    // so the normalised text must be free of all three.
    Check(error == std::errc{} && end == normal.data() + normal.size(), "NormaliseSize2: the whole text is a number");
    Check(pellux::NormaliseSize2(normal) == normal, "NormaliseSize2 of its own result changes nothing");

    // Ignored characters anywhere, and anything after the number, change nothing.
    std::string withBlank(text);
    // insert throws for a position past the end, hence the minimum; a position equal to the length
    // appends the blanks.
    withBlank.insert(std::min(blankAt, withBlank.size()), " \t\n");
    Check(pellux::NormaliseSize2(withBlank) == normal, "NormaliseSize2: blanks are ignored");
    Check(pellux::NormaliseSize2(std::string(text) + "z") == normal, "NormaliseSize2: only the leading number counts");
}

// The split into pairs, and the pairs' reading by value and (pair 4) as text,
// through a block that holds the identifier's bytes once.
void CheckIdentifierPairs(std::string_view text) {
    const pellux::IdentifierPairs pairs = pellux::SplitIdentifier(text);
    std::string joined;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        // substr throws when it starts past the end, so pairs beyond the text are expected empty
        // without calling it: "ABC" splits into "AB", "C" and two empty pairs.
        const std::string_view expected = 2 * k < text.size() ? text.substr(2 * k, 2) : std::string_view{};
        Check(pairs[k] == expected, "SplitIdentifier: characters 2k+1 and 2k+2");
        joined += pairs[k];
    }
    Check(joined == text.substr(0, 8), "SplitIdentifier: characters after the eighth dropped");

    std::array<std::uint8_t, 4> values{};
    for (std::size_t k = 0; k < 4; ++k) {
        values[k] = static_cast<std::uint8_t>(pellux::ReadHex(pairs[k]).Value);
    }
    static constexpr char Digits[] = "0123456789ABCDEF";
    // The last byte is written back as two upper-case digits because pair 4 is matched as text,
    // not by value: "e6" and "E6" both give the byte E6, but only "E6" is found, and a lone "5"
    // gives 05 and is not found.
    const std::string rendering{Digits[values[3] >> 4U], Digits[values[3] & 0xFU]};

    const pellux::IdentifierPairs replacement = pellux::SplitIdentifier("D40448E6");
    // The fifth byte lies outside the identifier and must still be 0 in both outcomes.
    std::vector<std::uint8_t> block{values[0], values[1], values[2], values[3], 0};
    const pellux::MatchTable table = pellux::RewriteIdentifier(block, pairs, replacement, 4);
    const bool found = pairs[3] == rendering;
    // Entries[0] is looked at only when a match is expected; 3 is the index in the block of the
    // identifier's last byte.
    Check(table.Count == (found ? 1U : 0U) && (!found || table.Entries[0] == 3),
          "RewriteIdentifier: found exactly when pair 4 is the last byte in two upper-case digits");
    const std::vector<std::uint8_t> rewritten{0xD4, 0x04, 0x48, 0xE6, 0};
    const std::vector<std::uint8_t> untouched{values[0], values[1], values[2], values[3], 0};
    // An identifier equal to the replacement leaves the same bytes either way, so there only the
    // count above tells a match from a miss.
    Check(block == (found ? rewritten : untouched), "RewriteIdentifier: the occurrence, and only it, rewritten");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckHexReading(text);
    CheckSize1Reading(text);
    // The first byte serves both as text and as the place for the blanks. The remainder runs from
    // 0 to size, the end included: for three bytes starting with "A" (65) it is 65 % 4 = 1. An
    // empty input has no first byte to read.
    CheckSize2Normalising(text, size == 0 ? 0 : data[0] % (size + 1));
    CheckIdentifierPairs(text);
    return 0;
}
