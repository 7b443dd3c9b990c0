#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace pellux::cli {

// The width pellux-import's help fits: a terminal's 80 columns.
inline constexpr std::size_t HelpWidth = 80;

// `text` broken into lines of at most `width` characters at blanks (a word
// longer than that stands on a line of its own); line breaks in it stay.
[[nodiscard]] std::string WrapText(std::string_view text, std::size_t width);

// CLI11's help, with each option's description wrapped to fit HelpWidth and
// without the lists of options it excludes: the descriptions say what goes
// together, and the lists made every line overflow.
class HelpFormatter final : public CLI::Formatter {
public:
    HelpFormatter();
    std::string make_option_opts(const CLI::Option* option) const override;
    std::string make_option_desc(const CLI::Option* option) const override;
};

}  // namespace pellux::cli
