/*
 * Lays out the help in two columns: WrapText breaks descriptions at blanks, and HelpFormatter
 * plugs it into CLI11 by overriding how an option's value label and description are made.
 */
#include "cli/HelpText.h"

namespace pellux::cli {

namespace {

// Where option descriptions start.
constexpr std::size_t DescriptionColumn = 24;

}  // namespace

std::string WrapText(std::string_view text, std::size_t width) {
    std::string wrapped;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            wrapped += '\n';
            lineLength = 0;
            ++at;
            continue;
        }
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The 1 is the joining blank: at width 10, a line of 5 takes a word of 4 but not of 5. An
        // empty line takes any word, so an overlong one adds no blank line.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
        at = end;
    }
    return wrapped;
}

HelpFormatter::HelpFormatter() {
    column_width(DescriptionColumn);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // A type size of 0 marks a flag, which takes no value and so gets no label.
    return option->get_type_size() == 0 ? std::string() : " " + get_label(option->get_type_name());
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
    return WrapText(option->get_description(), HelpWidth - DescriptionColumn);
}

}  // namespace pellux::cli
