#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace pellux::cli {

// How deep a batch file may nest: a key of an [[import]] table is 3 levels
// down (the list, its table, the key), so this leaves room for any batch and
// stops a file of thousands of levels before the TOML parser, which recurses
// once per level, runs out of stack.
inline constexpr std::size_t MaxBatchNesting = 8;

// The first line of TOML text at which a key lies deeper than `limit` levels:
// the parts of its table header, the tables and arrays it is inside of, and
// the parts of its dotted key, all counted; unset when none does. A quick
// look that knows strings and comments only well enough not to count what is
// inside them; the parser checks the rest.
[[nodiscard]] std::optional<std::size_t> FirstLineTooDeep(std::string_view text, std::size_t limit);

}  // namespace pellux::cli
