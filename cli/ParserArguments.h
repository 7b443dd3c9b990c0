#pragma once

#include <string>
#include <vector>

namespace pellux::cli {

// The command line after the program's name, as CLI11's parse(vector) takes
// it (last argument first), with each `--name=` split into `--name` and an
// empty argument. CLI11 reads `--name=` as an option given no value and
// would look for one in the next argument, or fail at the end of the line;
// `--name ""` it reads as the empty text that `--name=` means. After `--`,
// which ends the options, arguments are left as they stand.
[[nodiscard]] std::vector<std::string> ParserArguments(int argc, const char* const* argv);

}  // namespace pellux::cli
