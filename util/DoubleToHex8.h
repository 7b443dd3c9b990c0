#pragma once

#include <string>

namespace pellux {

// db as an unsigned 32-bit number in eight upper-case hexadecimal digits,
// most significant first: 255 gives "000000FF", 3,000,000,000 gives "B2D05E00".
// A fractional value is first rounded to the nearest whole number, a value
// exactly halfway going to the even neighbour (10.5 gives "0000000A").
// Returns the empty text when db is below 0, not a number, or rounds to
// 4,294,967,296 or more. Pure: keeps nothing between calls.
[[nodiscard]] std::string DoubleToHex8(double db);

}  // namespace pellux
