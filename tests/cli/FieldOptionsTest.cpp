// The window's fields as the command line and a batch file take them: the
// same names, the same defaults, each landing in its own field.
#include "cli/BatchFile.h"
#include "cli/FieldOptions.h"
#include "cli/ImportOptions.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace pellux::test {
namespace {

// The fields of a command line of `arguments` (after the program's name).
[[nodiscard]] ImportFields FromCommandLine(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"pellux-import"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const auto parsed = cli::ParseImportOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_TRUE(std::holds_alternative<cli::ImportOptions>(parsed)) << err.str();
    return std::holds_alternative<cli::ImportOptions>(parsed) ? std::get<cli::ImportOptions>(parsed).Fields
                                                              : ImportFields{};
}

// The fields of the one import of a batch file whose [[import]] table holds `keys`.
[[nodiscard]] ImportFields FromBatchFile(const std::string& keys) {
    const auto parsed = cli::ParseBatchText("[[import]]\n" + keys, {});
    EXPECT_TRUE(std::holds_alternative<std::vector<BatchEntry>>(parsed));
    const auto* entries = std::get_if<std::vector<BatchEntry>>(&parsed);
    return entries != nullptr && entries->size() == 1 ? entries->front().Fields : ImportFields{};
}

TEST(FieldOptions, TheCommandLineAndABatchFileTakeEachFieldAlike) {
    std::set<std::string_view> names;
    for (const cli::FieldOption& field : cli::FieldOptions) {
        SCOPED_TRACE(field.Name);
        EXPECT_TRUE(names.insert(field.Name).second);
        const std::string text = "text-of-" + std::string(field.Name);
        ImportFields expected = cli::DefaultFields();
        expected.*(field.Member) = text;
        const ImportFields given = FromCommandLine({"--" + std::string(field.Name), text});
        const ImportFields listed = FromBatchFile(std::string(field.Name) + " = \"" + text + "\"\n");
        for (const cli::FieldOption& each : cli::FieldOptions) {
            EXPECT_EQ(given.*(each.Member), expected.*(each.Member)) << "--" << each.Name;
            EXPECT_EQ(listed.*(each.Member), expected.*(each.Member)) << each.Name << " in a batch file";
        }
    }
    // Each sets its own field, so every one of the eight is set by one.
    EXPECT_EQ(names.size(), std::size_t{8});
}

TEST(FieldOptions, ALeftOutFieldTakesTheWindowsDefaultInBoth) {
    const ImportFields defaults = cli::DefaultFields();
    const ImportFields given = FromCommandLine({"--dry-run"});
    const ImportFields listed = FromBatchFile("");
    for (const cli::FieldOption& field : cli::FieldOptions) {
        SCOPED_TRACE(field.Name);
        EXPECT_EQ(defaults.*(field.Member), field.Default);
        EXPECT_EQ(given.*(field.Member), field.Default);
        EXPECT_EQ(listed.*(field.Member), field.Default);
    }
}

}  // namespace
}  // namespace pellux::test
