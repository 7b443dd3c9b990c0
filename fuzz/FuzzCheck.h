#pragma once

#include <cstdio>
#include <cstdlib>

namespace pellux::fuzz {

// A broken promise found by a fuzz target: says which, then aborts, so that
// libFuzzer records the input as a crash.
[[noreturn]] inline void Fail(const char* what) noexcept {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char* what) noexcept {
    if (!holds) {
        Fail(what);
    }
}

}  // namespace pellux::fuzz
