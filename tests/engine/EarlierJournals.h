#pragma once

#include <cstdint>
#include <vector>

namespace pellux::test {

// A journal as an earlier build wrote it, the layout of that build's writer
// kept here: `journal` (as written now, version 9 with its kind and
// post-image, or a batch's version 8) in the layout of `version`: 1 to 7 said
// the kind by their number, 1 to 3 (an import's, a batch's, an undo's)
// without the target's birth, 4 to 7 with it; 8 has the kind as a field and
// no post-image. The caller picks the version that matches the journal's kind.
[[nodiscard]] std::vector<std::uint8_t> AsEarlierJournal(const std::vector<std::uint8_t>& journal,
                                                         std::uint32_t version);

// `journal` with its trailer made anew for its content as it now stands: a
// journal changed on purpose that still checks out.
[[nodiscard]] std::vector<std::uint8_t> WithTrailer(const std::vector<std::uint8_t>& journal);

}  // namespace pellux::test
