#pragma once

namespace pellux {

// Opens the null device on each of descriptors 0, 1 and 2 (standard input,
// output and error) that is closed. A process started with them closed would
// otherwise get its first files there: a target opened as descriptor 1
// would take in whatever is printed. Called first thing in main, before any
// file is opened. Nothing to do on Windows, whose handles are no such
// numbers.
// Returns which of them were closed: a program may still want to tell
// that what it printed went nowhere.
struct ClosedStandardDescriptors {
    bool Input = false;
    bool Output = false;
    bool Error = false;
};
[[nodiscard]] ClosedStandardDescriptors OpenClosedStandardDescriptors() noexcept;

}  // namespace pellux
