/*
 * Checks that a 64-bit number is written in upper-case hexadecimal, filled with zeros up to a
 * least width.
 */
#include "util/HexText.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pellux {
namespace {

TEST(HexTextTest, UpperCaseDigitsWithZerosInFrontOnlyUpToTheWidthAskedFor) {
    struct Case {
        std::uint64_t value;
        std::size_t digits;
        const char* expected;
    };
    // The width never cuts: 0x12345 asked for in 2 digits keeps all five, while 0xFF in 4 gains
    // two zeros.
    const std::vector<Case> cases{
        {0, 1, "0"},
        {0, 2, "00"},
        {10, 1, "A"},
        {0xAB, 2, "AB"},
        {0xFF, 4, "00FF"},
        {0x10A4BC48, 1, "10A4BC48"},
        {0x10A4BC48, 8, "10A4BC48"},
        {0x12345, 2, "12345"},
        {std::numeric_limits<std::uint64_t>::max(), 1, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexText(c.value, c.digits), c.expected) << c.value << " in " << c.digits;
    }
}

}  // namespace
}  // namespace pellux
