#pragma once

#include "cli/ImportOptions.h"
#include "engine/files/FileAccess.h"

#include <string>
#include <vector>

namespace pellux::test {

// What a run of pellux-import's code gave a script: its exit status and what
// it wrote to standard output and standard error.
struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the command on parsed options, on the files `files` reaches.
[[nodiscard]] CommandRun RunCommand(const cli::ImportOptions& options, FileSystem& files);

// Parses `args` (the arguments after the program's name) as main() does and
// runs the command on them; a command line that does not parse ends as the
// parser says. Without `files`, on the real files.
[[nodiscard]] CommandRun RunArgs(const std::vector<std::string>& args, FileSystem& files);
[[nodiscard]] CommandRun RunArgs(const std::vector<std::string>& args);

}  // namespace pellux::test
