#pragma once

#include "engine/run/ImportFeedback.h"

namespace pellux {

// One Import run, as the Import button starts it: normalises the Size2 text,
// shows the busy pointer, plans every read and check, writes the target only
// when the plan holds, tells the user through feedback why it refused when it
// does not, and restores the pointer on every way out. Returns nothing: every
// result lies in the target file or has been shown through feedback.
// Never throws.
void RunImport(const ImportFields& fields, ImportFeedback& feedback) noexcept;

}  // namespace pellux
