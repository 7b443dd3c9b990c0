#pragma once

namespace pellux {

// Which of descriptors 0, 1 and 2 (standard input, output and error) a
// process started with closed.
struct ClosedStandardDescriptors {
    bool Input = false;
    bool Output = false;
    bool Error = false;
};

// Opens the null device on each of descriptors 0, 1 and 2 that is closed. A
// process started with them closed would otherwise get its first files
// there: a target opened as descriptor 1 would take in whatever is printed.
// Called first thing in main, before any file is opened. Returns which were
// closed, for a program that still wants to tell that what it printed went
// nowhere. Nothing to do on Windows, whose handles are no such numbers.
[[nodiscard]] ClosedStandardDescriptors OpenClosedStandardDescriptors() noexcept;

}  // namespace pellux
