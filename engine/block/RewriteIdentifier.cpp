#include "engine/block/RewriteIdentifier.h"

#include "engine/fields/HexReading.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace pellux {

std::array<std::uint8_t, 4> PairValues(const IdentifierPairs& pairs) noexcept {
    std::array<std::uint8_t, 4> values{};
    for (std::size_t k = 0; k < 4; ++k) {
        // A pair has at most two characters, so its reading fits a byte.
        values[k] = static_cast<std::uint8_t>(ReadHex(pairs[k]).Value);
    }
    return values;
}

std::optional<std::uint8_t> ByteRenderedAs(std::string_view text) noexcept {
    static constexpr std::string_view Digits = "0123456789ABCDEF";
    if (text.size() != 2) {
        return std::nullopt;
    }
    const std::size_t high = Digits.find(text[0]);
    const std::size_t low = Digits.find(text[1]);
    if (high == std::string_view::npos || low == std::string_view::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(high << 4U | low);
}

MatchTable RewriteIdentifier(std::span<std::uint8_t> block, const IdentifierPairs& find, const IdentifierPairs& replace,
                             std::int32_t size1) {
    MatchTable table;
    const std::array<std::uint8_t, 4> wanted = PairValues(find);
    const std::array<std::uint8_t, 4> written = PairValues(replace);
    // Comparing each byte's rendering with the text of pair 4 is the same as
    // comparing the byte with the one value that renders as that text.
    const std::optional<std::uint8_t> last = ByteRenderedAs(find[3]);
    if (!last) {
        return table;
    }
    // The scan ends by the number; the bound on the block only guards a caller
    // that passes a shorter block than size1 says.
    const std::size_t end = std::min(size1 > 0 ? static_cast<std::size_t>(size1) : 0, block.size());
    for (std::size_t i = 3; i < end; ++i) {
        if (block[i] != *last) {
            continue;
        }
        const auto occurrence = block.subspan(i - 3, 4);
        if (!std::equal(wanted.begin(), wanted.end(), occurrence.begin())) {
            continue;
        }
        if (table.Count == MatchTable::Capacity) {
            table.Overflowed = true;
            break;
        }
        std::copy(written.begin(), written.end(), occurrence.begin());
        table.Entries[table.Count++] = i;
    }
    return table;
}

}  // namespace pellux
