#include "util/DoubleToHex8.h"

#include "util/HexText.h"

#include <cmath>
#include <cstdint>

namespace pellux {

std::string DoubleToHex8(double db) {
    constexpr double TwoToThe32 = 4294967296.0;
    // Written so that a NaN, which fails every comparison, is refused too.
    if (!(db >= 0.0 && db < TwoToThe32)) {
        return {};
    }

    // Below 2^32 a double's fraction is exact, so the halfway test is too.
    const double whole = std::floor(db);
    const double fraction = db - whole;
    auto value = static_cast<std::uint64_t>(whole);
    if (fraction > 0.5 || (fraction == 0.5 && value % 2 != 0)) {
        ++value;
    }
    if (value > 0xFFFFFFFFu) {
        return {};
    }

    return HexText(value, 8);
}

}  // namespace pellux
