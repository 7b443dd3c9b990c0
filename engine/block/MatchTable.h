#pragma once

#include <array>
#include <cstddef>

namespace pellux {

// Where the identifier occurrences of one block end: entries 0 to Count - 1
// hold the block index of each occurrence's last byte, rising.
struct MatchTable {
    static constexpr std::size_t Capacity = 501;

    std::array<std::size_t, Capacity> Entries{};
    std::size_t Count = 0;
    // Set when a further occurrence turned up after the table was full; the
    // scan stopped there, so the block is not fully rewritten.
    bool Overflowed = false;
};

}  // namespace pellux
