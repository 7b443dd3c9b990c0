/*
 * Checks that a double becomes eight upper-case hexadecimal digits, or an empty text when it has
 * no place in the unsigned 32-bit range. A table covers the borders, the rounding and the refused
 * values, and a sweep over the range then compares whole numbers with what snprintf prints.
 */
#include "util/DoubleToHex8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace pellux {
namespace {

TEST(DoubleToHex8Test, RendersTheValueAsAnUnsigned32BitNumber) {
    struct Case {
        double db;
        const char* expected;
    };
    // The sign counts before rounding: -0.4 is refused although its nearest whole number is 0,
    // while -0.0 passes as zero. The upper border counts after rounding: 4294967295.4 goes down to
    // FFFFFFFF, but 4294967295.5 is a tie whose even neighbour is 2^32, so it gives the empty
    // text.
    const std::vector<Case> cases{
        {0, "00000000"},
        {255, "000000FF"},
        {305'419'896, "12345678"},
        {2'147'483'647, "7FFFFFFF"},
        {2'147'483'648, "80000000"},
        {3'000'000'000, "B2D05E00"},
        {4'294'967'295, "FFFFFFFF"},
        {-0.0, "00000000"},
        {std::numeric_limits<double>::denorm_min(), "00000000"},

        // Halfway goes to the even neighbour, everything else to the nearest.
        {10.5, "0000000A"},
        {11.5, "0000000C"},
        {0.5, "00000000"},
        {1.5, "00000002"},
        {0.49999999999999994, "00000000"},
        {0.5000000000000001, "00000001"},
        {15.7, "00000010"},
        {4'294'967'295.4, "FFFFFFFF"},
        {2'147'483'648.5, "80000000"},
        {2'147'483'649.5, "80000002"},
        {2'147'483'647.4, "7FFFFFFF"},

        // Rounding up to 2^31 gives the number 2^31; rounding up to 2^32
        // leaves the 32-bit range.
        {2'147'483'647.5, "80000000"},
        {2'147'483'647.9, "80000000"},
        {std::nextafter(2'147'483'648.0, 0.0), "80000000"},
        {4'294'967'295.5, ""},
        {4'294'967'295.9, ""},
        {std::nextafter(4'294'967'296.0, 0.0), ""},

        {4'294'967'296, ""},
        {1e300, ""},
        {-1, ""},
        {-0.4, ""},
        {-std::numeric_limits<double>::denorm_min(), ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {-std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},
    };
    for (const Case& c : cases) {
        // Fixed notation shows six decimals, so both neighbours of 0.5 would read 0.500000; the
        // hexfloat form tells them apart.
        SCOPED_TRACE(testing::Message() << "db = " << std::hexfloat << c.db << " (" << std::fixed << c.db << ")");
        EXPECT_EQ(DoubleToHex8(c.db), c.expected);
    }
}

TEST(DoubleToHex8Test, WholeNumbersAcrossTheRangeGiveTheirEightDigits) {
    // A spread of whole numbers across the range, against an independent rendering.
    for (std::uint64_t value = 0; value <= 0xFFFF'FFFFu; value += 0x0101'0101u / 3) {
        // Eight digits and the closing NUL.
        char expected[9];
        std::snprintf(expected, sizeof expected, "%08llX", static_cast<unsigned long long>(value));
        SCOPED_TRACE(expected);
        // A double holds each 32-bit whole number exactly, so no rounding takes part here.
        EXPECT_EQ(DoubleToHex8(static_cast<double>(value)), expected);
    }
}

}  // namespace
}  // namespace pellux
