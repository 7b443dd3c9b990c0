/*
 * Drives pellux-import's command-line code inside the test process, with string streams in place
 * of standard output and standard error. Arguments go through the parser first: if it yields an
 * exit status the run ends there, otherwise the parsed options go on to the headless import.
 */
#include "tests/cli/CommandRuns.h"

#include "cli/HeadlessImport.h"
#include "engine/files/RealFileSystem.h"

#include <sstream>
#include <variant>

namespace pellux::test {

CommandRun RunCommand(const cli::ImportOptions& options, FileSystem& files) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunHeadlessImport(options, files, out, err);
    return {status, out.str(), err.str()};
}

CommandRun RunArgs(const std::vector<std::string>& args, FileSystem& files) {
    std::vector<const char*> argv{"pellux-import"};
    for (const std::string& a : args) {
        // The pointers stay good through the parse, because `args` outlives it.
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    auto parsed = cli::ParseImportOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    if (const int* status = std::get_if<int>(&parsed)) {
        return {*status, out.str(), err.str()};
    }
    return RunCommand(std::get<cli::ImportOptions>(parsed), files);
}

CommandRun RunArgs(const std::vector<std::string>& args) {
    RealFileSystem files;
    return RunArgs(args, files);
}

}  // namespace pellux::test
