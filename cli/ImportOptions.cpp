#include "cli/ImportOptions.h"

#include "engine/fields/FieldDefaults.h"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace pellux::cli {

namespace {

// One option per window field, taking the field text exactly as typed. A
// given but empty value (--size2= or --size2 "") is an empty field text; an
// option given twice takes the last, so scripts can append overrides.
void AddFieldOption(CLI::App& app, const std::string& name, std::string& text, std::string_view fallback,
                    const std::string& what) {
    text = std::string(fallback);
    const std::string shownDefault = fallback.empty() ? "empty" : "\"" + text + "\"";
    app.add_option("--" + name, text, what + " (default " + shownDefault + ")")
        ->expected(0, 1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->default_str("");
}

}  // namespace

std::variant<ImportOptions, int> ParseImportOptions(int argc, const char* const* argv, std::ostream& out,
                                                    std::ostream& err) {
    ImportOptions options;
    ImportFields& f = options.Fields;
    CLI::App app{
        "Imports a sound's definition block and its raw data from a source file into a target file, "
        "as the window's Import button does, and prints what it wrote."};
    app.name("pellux-import");
    AddFieldOption(app, "file1", f.File1, defaults::File1, "source file");
    AddFieldOption(app, "file2", f.File2, defaults::File2, "target file, written in place");
    AddFieldOption(app, "offset1", f.Offset1, defaults::Offset1, "hex position of the block in the source");
    AddFieldOption(app, "size1", f.Size1, defaults::Size1,
                   "decimal last index of the block (it holds Size1 + 1 bytes)");
    AddFieldOption(app, "offset2", f.Offset2, defaults::Offset2, "hex position in the target where the block goes");
    AddFieldOption(app, "size2", f.Size2, defaults::Size2, "decimal text, only normalised");
    AddFieldOption(app, "ident1", f.ident1, defaults::ident1, "eight hex digits: the identifier to find");
    AddFieldOption(app, "ident2", f.ident2, defaults::ident2, "eight hex digits: the identifier written in its place");
    CLI::Option* dryRun = app.add_flag("--dry-run", options.DryRun, "plan and print the summary; write nothing");
    app.add_flag("--recover", options.Recover,
                 "only undo an import into --file2 that was interrupted (killed, or the power lost), from the "
                 "journal it left beside the file")
        ->excludes(dryRun);
    std::string batchFile;
    CLI::Option* batch = app.add_option("--batch", batchFile,
                                        "run the imports listed in this TOML file ([[import]] tables of field texts) "
                                        "as one: every target imported, or every target as it was");
    for (const char* other :
         {"--recover", "--file1", "--file2", "--offset1", "--size1", "--offset2", "--size2", "--ident1", "--ident2"}) {
        batch->excludes(other);
    }
    app.set_version_flag("--version", PELLUX_VERSION);
    app.footer(
        "Exit status: 0 imported (or planned, with --dry-run; with --recover: recovered, or nothing to "
        "recover); 1 the run ended without writing; 2 usage error; 3 a write failed (the message says whether "
        "the target was restored); 128 + the signal's number when SIGINT, SIGTERM or SIGHUP stopped it (the "
        "target as it was).");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, out, err);
        return status == 0 ? ExitHelpShown : ExitUsageError;
    }
    if (batch->count() > 0) {
        options.Batch = batchFile;
    }
    return options;
}

}  // namespace pellux::cli
