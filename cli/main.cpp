// pellux-import: the window's Import run from the command line, for scripts.
#include "cli/HeadlessImport.h"
#include "cli/ImportOptions.h"
#include "engine/RealFileSystem.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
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
