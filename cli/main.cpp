// pellux-import: the window's Import run from the command line, for scripts.
#include "cli/HeadlessImport.h"
#include "cli/ImportOptions.h"
#include "engine/files/RealFileSystem.h"

#include <exception>
#include <iostream>

#ifdef _WIN32
#include <filesystem>
#include <string>
#include <vector>
#endif

namespace {

// argv: the arguments in UTF-8, as the engine takes paths.
int Run(int argc, char** argv) {
    try {
        auto parsed = pellux::cli::ParseImportOptions(argc, argv, std::cout, std::cerr);
        if (const int* status = std::get_if<int>(&parsed)) {
            return *status;
        }
        pellux::RealFileSystem files;
        return pellux::cli::RunHeadlessImport(std::get<pellux::cli::ImportOptions>(parsed), files, std::cout,
                                              std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "pellux-import: " << error.what() << '\n';
        return pellux::cli::ExitNothingWritten;
    }
}

}  // namespace

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page, which neither is
// UTF-8 nor holds every file name; the wide arguments hold them all.
int wmain(int argc, wchar_t** wideArgv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        const std::u8string utf8 = std::filesystem::path(wideArgv[i]).u8string();
        arguments.emplace_back(utf8.begin(), utf8.end());
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return Run(argc, argv);
}
#endif
