#pragma once

#include <cstdint>
#include <vector>

namespace pellux::test {

// A journal as an earlier build wrote it, the layout of that build's writer
// kept here: `journal` (as written now, version 8 with its kind) in the
// layout of `version`, which said the kind by its number: 1 to 3 (an
// import's, a batch's, an undo's) without the target's birth, 4 to 7 with it.
// The caller picks the version that matches the journal's kind.
[[nodiscard]] std::vector<std::uint8_t> AsEarlierJournal(const std::vector<std::uint8_t>& journal,
                                                         std::uint32_t version);

}  // namespace pellux::test
