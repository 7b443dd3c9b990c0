#pragma once

namespace pellux::cli {

// Whether standard error goes to a terminal (a console on Windows), where a
// progress line redrawn in place makes sense; not a file, a pipe or a log.
[[nodiscard]] bool StandardErrorIsTerminal() noexcept;

// Whether standard output goes to a terminal, where a patch's bytes would
// only garble the screen.
[[nodiscard]] bool StandardOutputIsTerminal() noexcept;

}  // namespace pellux::cli
