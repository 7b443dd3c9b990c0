#pragma once

#include "engine/block/MatchTable.h"
#include "engine/fields/ImportJob.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pellux {

// The bytes an identifier's four pairs stand for, each pair read by the hex
// reading (an empty or unreadable pair is 0).
[[nodiscard]] std::array<std::uint8_t, 4> PairValues(const IdentifierPairs& pairs) noexcept;

// The one byte whose rendering as two upper-case hex digits is `pair4`, or
// none: a pair in lower case, of one character or with any other character
// matches no byte at all.
[[nodiscard]] std::optional<std::uint8_t> ByteRenderedAs(std::string_view pair4) noexcept;

// Replaces, in place and scanning upwards, every occurrence of the identifier
// `find` in `block` with `replace`, and records where each one ends.
//
// An occurrence ends at index i, for i from 3 to size1 - 1, when the byte at i
// rendered as two upper-case hex digits equals pair 4 of `find` as text, and
// the bytes at i-3 .. i equal the values of `find`'s four pairs (each pair
// read by the hex reading, so 0 to 255). Later tests see earlier
// replacements. The block's last byte (index size1) is never the end of an
// occurrence. `replace` takes part by value only.
//
// `block` holds size1 + 1 bytes. A 502nd occurrence sets Overflowed and ends
// the scan.
[[nodiscard]] MatchTable RewriteIdentifier(std::span<std::uint8_t> block, const IdentifierPairs& find,
                                           const IdentifierPairs& replace, std::int32_t size1);

}  // namespace pellux
