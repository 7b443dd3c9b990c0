#include "engine/RewriteIdentifier.h"

#include "engine/HexReading.h"

#include <algorithm>
#include <array>

namespace pellux {

namespace {

[[nodiscard]] std::array<std::uint8_t, 4> PairValues(const IdentifierPairs& pairs) noexcept {
    std::array<std::uint8_t, 4> values{};
    for (std::size_t k = 0; k < 4; ++k) {
        // A pair has at most two characters, so its reading fits a byte.
        values[k] = static_cast<std::uint8_t>(ReadHex(pairs[k]).Value);
    }
    return values;
}

[[nodiscard]] bool RendersAs(std::uint8_t byte, const std::string& text) noexcept {
    static constexpr char Digits[] = "0123456789ABCDEF";
    return text.size() == 2 && text[0] == Digits[byte >> 4U] && text[1] == Digits[byte & 0x0FU];
}

}  // namespace

MatchTable RewriteIdentifier(std::span<std::uint8_t> block, const IdentifierPairs& find,
                             const IdentifierPairs& replace, std::int32_t size1) {
    MatchTable table;
    const std::array<std::uint8_t, 4> wanted = PairValues(find);
    const std::array<std::uint8_t, 4> written = PairValues(replace);
    // The scan ends by the number; the bound on the block only guards a caller
    // that passes a shorter block than size1 says.
    const std::size_t end = std::min(size1 > 0 ? static_cast<std::size_t>(size1) : 0, block.size());
    for (std::size_t i = 3; i < end; ++i) {
        if (!RendersAs(block[i], find[3])) {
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
