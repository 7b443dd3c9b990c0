#pragma once

#include "engine/files/FileAccess.h"

#include <optional>
#include <string>

namespace pellux {

// Whether a file found beside a target (a journal, a commit marker) is one
// this user's own run left: a file anyone else could have made or changed
// is never acted on, since acting on it writes into the target.
//
// Trusted is a file with exactly one name (a hard link would let whoever
// made it change it later, and could be another file's name), owned by the
// user running the program (a run as root or administrator also trusts one
// owned by the target's owner, who could write the target anyway), and
// writable by no one else. Opening it without following a link, and only as
// a regular file, is OpenLeftFile's part. Returns why `found` is not to be
// trusted, as a message goes on after the file's name; nothing when it is.
[[nodiscard]] std::optional<std::string> WhyNotTrusted(FileHandle& found, FileHandle& target);

}  // namespace pellux
