#pragma once

#include "engine/batch/BatchRun.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellux::cli {

// The largest batch file read: far beyond any list of imports, and a bound
// on the memory and time reading one takes.
inline constexpr std::uintmax_t MaxBatchFileBytes = std::uintmax_t{16} << 20;

// The most imports one batch runs. Planning holds every plan, and reads a
// later import's files through the changes of each import before it into
// the same file, one stack frame and one look each: so the time grows with
// the square of this number and the stack with the number itself.
inline constexpr std::size_t MaxBatchImports = 4096;

// The imports a batch file lists. It is TOML: one [[import]] table per
// import, in the order they run, each with any of the keys file1, file2,
// offset1, size1, offset2, size2, ident1, ident2 holding the field texts as
// strings; a top-level [defaults] table with the same keys gives the texts of
// every import that does not set them, and a key set nowhere takes the
// window's default text. file1 and file2 are relative to `folder` unless
// absolute. Returns the imports, or why the text makes no batch (its syntax,
// an unknown key, a value that is not a string, no import), naming the line
// and the key.
[[nodiscard]] std::variant<std::vector<BatchEntry>, std::string> ParseBatchText(std::string_view text,
                                                                                const std::filesystem::path& folder);

// The same from the file at `path`, paths relative to its folder; the
// message also names the file.
[[nodiscard]] std::variant<std::vector<BatchEntry>, std::string> ReadBatchFile(const std::filesystem::path& path);

// The same from `in` (standard input), read up to the same bound, paths
// relative to the current folder; the message names it as "standard input".
[[nodiscard]] std::variant<std::vector<BatchEntry>, std::string> ReadBatchStream(std::istream& in);

}  // namespace pellux::cli
