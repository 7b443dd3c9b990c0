#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pellux::test {

// Runs the real `xdelta3 -d -s old patch decoded` (PELLUX_XDELTA3 is its
// path), as users apply a patch; its exit status.
[[nodiscard]] int DecodeWithXdelta3(const std::filesystem::path& old, const std::filesystem::path& patch,
                                    const std::filesystem::path& decoded);

// The first offset where the two files differ (where the shorter one ends,
// when it is the other's start); unset when they are equal. Reads a MiB at a
// time, so files of any size compare in little memory.
[[nodiscard]] std::optional<std::uint64_t> FirstDifference(const std::filesystem::path& a,
                                                           const std::filesystem::path& b);

}  // namespace pellux::test
