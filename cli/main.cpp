// pellux-import: the window's Import run from the command line, for scripts.
#include "cli/HeadlessImport.h"
#include "cli/ImportOptions.h"
#include "cli/ProgramName.h"
#include "cli/Terminal.h"
#include "engine/StopRequest.h"
#include "engine/files/RealFileSystem.h"
#include "engine/files/StandardDescriptors.h"

#include <csignal>
#include <exception>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#endif

namespace {

// Set by the handlers below; the run looks at it between chunks of its work
// and, when it is set before the target's last write, undoes what it wrote.
pellux::StopRequest stopRequest;

extern "C" void RequestStop(int signal) {
    stopRequest.Request(signal);
}

// Ctrl-C, kill and a closed terminal stop the run cleanly instead of killing
// it half-way; a file-size limit makes a write fail (and be undone) instead
// of killing the process. SIGKILL and power loss are what the journal is for.
void HandleSignals() {
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
#if defined(SIGHUP)
    std::signal(SIGHUP, RequestStop);
#endif
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

// A reader of standard output that went away (a pipe into `head`, say) must
// neither kill the run half-way nor hide how it ended: the write fails
// instead, is reported, and the exit status tells what became of the target.
void IgnoreClosedPipes() {
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

// argv: the arguments in UTF-8, as the engine takes paths.
int Run(int argc, char** argv) {
    const bool outputClosed = pellux::OpenClosedStandardDescriptors().Output;
    if (outputClosed) {
        // The summary goes to the null device now; a script that closed
        // standard output is still told it was not written.
        std::cout.setstate(std::ios::badbit);
    }
    IgnoreClosedPipes();
    // First of all: a stop asked for while the process starts up is then
    // seen by the run, which ends at once, says so and writes nothing,
    // instead of the process dying silently.
    HandleSignals();
    try {
        auto parsed = pellux::cli::ParseImportOptions(argc, argv, std::cout, std::cerr);
        if (const int* status = std::get_if<int>(&parsed)) {
            return *status;
        }
        const auto& options = std::get<pellux::cli::ImportOptions>(parsed);
        // Refused before anything is read or written: the patch would only
        // garble a screen, or go nowhere once the target holds the import.
        if (options.PatchOut == pellux::cli::StandardStreamName &&
            (outputClosed || pellux::cli::StandardOutputIsTerminal())) {
            std::cerr << pellux::cli::MessagePrefix << "--patch-out - writes the patch's bytes to standard output, "
                      << (outputClosed ? "which is closed" : "which is a terminal")
                      << ": redirect it to a file or a pipe\n";
            return pellux::cli::ExitUsageError;
        }
#ifdef _WIN32
        if (options.PatchOut == pellux::cli::StandardStreamName) {
            // A patch is bytes: no line end may be turned into CR LF.
            _setmode(_fileno(stdout), _O_BINARY);
        }
#endif
        pellux::RealFileSystem files;
        return pellux::cli::RunHeadlessImport(options, files, std::cout, std::cerr, &stopRequest,
                                              pellux::cli::StandardErrorIsTerminal());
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
