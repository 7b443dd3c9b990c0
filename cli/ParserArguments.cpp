/*
 * Rewrites argv in one forward pass, then reverses the whole list for the parser.
 */
#include "cli/ParserArguments.h"

#include <algorithm>
#include <string_view>

namespace pellux::cli {

std::vector<std::string> ParserArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        optionsEnded = optionsEnded || argument == "--";
        // The only '=' must come last: `--size2=` is split, `--a=b=` stays whole. The length test
        // leaves `--=` alone, as it has no name.
        if (!optionsEnded && argument.size() > 3 && argument.starts_with("--") && argument.ends_with('=') &&
            argument.find('=') == argument.size() - 1) {
            arguments.emplace_back(argument.substr(0, argument.size() - 1));
            arguments.emplace_back();
        } else {
            arguments.emplace_back(argument);
        }
    }
    std::reverse(arguments.begin(), arguments.end());
    return arguments;
}

}  // namespace pellux::cli
