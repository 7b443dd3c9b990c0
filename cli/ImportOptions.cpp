#include "cli/ImportOptions.h"

#include "cli/ParserArguments.h"
#include "cli/ProgramName.h"
#include "engine/fields/FieldDefaults.h"
#include "util/QuotedText.h"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace pellux::cli {

namespace {

// One option per window field, taking the field text exactly as typed. A
// given but empty value (--size2= or --size2 "") is an empty field text; an
// option given without a value, last on the line, is a usage error; an
// option given twice takes the last, so scripts can append overrides.
CLI::Option* AddFieldOption(CLI::App& app, const std::string& name, std::string& text, std::string_view fallback,
                            const std::string& what) {
    text = std::string(fallback);
    const std::string shownDefault = fallback.empty() ? "empty" : "\"" + text + "\"";
    return app.add_option("--" + name, text, what + " (default " + shownDefault + ")")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->default_str("");
}

constexpr std::string_view HelpHint = " (pellux-import --help lists the options)";

}  // namespace

std::variant<ImportOptions, int> ParseImportOptions(int argc, const char* const* argv, std::ostream& out,
                                                    std::ostream& err) {
    ImportOptions options;
    ImportFields& f = options.Fields;
    CLI::App app{
        "Imports a sound's definition block and its raw data from a source file into a target file, "
        "as the window's Import button does, and prints what it wrote."};
    app.name("pellux-import");
    // Every field but File2, which --undo can take as the file to undo in.
    const std::vector<CLI::Option*> importFields{
        AddFieldOption(app, "file1", f.File1, defaults::File1, "source file"),
        AddFieldOption(app, "offset1", f.Offset1, defaults::Offset1, "hex position of the block in the source"),
        AddFieldOption(app, "size1", f.Size1, defaults::Size1,
                       "decimal last index of the block (it holds Size1 + 1 bytes)"),
        AddFieldOption(app, "offset2", f.Offset2, defaults::Offset2, "hex position in the target where the block goes"),
        AddFieldOption(app, "size2", f.Size2, defaults::Size2, "decimal text, only normalised"),
        AddFieldOption(app, "ident1", f.ident1, defaults::ident1, "eight hex digits: the identifier to find"),
        AddFieldOption(app, "ident2", f.ident2, defaults::ident2,
                       "eight hex digits: the identifier written in its place"),
    };
    CLI::Option* file2 = AddFieldOption(app, "file2", f.File2, defaults::File2, "target file, written in place");
    CLI::Option* dryRun = app.add_flag("--dry-run", options.DryRun, "plan and print the summary; write nothing");
    CLI::Option* recover =
        app.add_flag("--recover", options.Recover,
                     "only undo an import into --file2 that was interrupted (killed, or the power lost), from the "
                     "journal it left beside the file")
            ->excludes(dryRun);
    CLI::Option* undoRecord =
        app.add_option("--undo-record", options.UndoRecord,
                       "also keep, at this new path, a record from which --undo takes the import back "
                       "(not with --dry-run); with --batch, one record of the whole batch");
    CLI::Option* patchOut =
        app.add_option("--patch-out", options.PatchOut,
                       "also write, at this new path, a VCDIFF patch from the target as it was to the target as "
                       "imported (xdelta3 -d -s OLD PATCH NEW applies it); with --dry-run only the patch is written; "
                       "with --batch, a folder that gets one patch per target, named after it (TARGET.vcdiff)");
    CLI::Option* undo =
        app.add_option("--undo", options.Undo,
                       "take back the import of this undo record, in the file it was made for or in --file2; "
                       "imports nothing")
            ->excludes(dryRun)
            ->excludes(recover)
            ->excludes(undoRecord)
            ->excludes(patchOut);
    for (CLI::Option* field : importFields) {
        undo->excludes(field);
        // A recovery only finishes what an interrupted run left: an import
        // option with it would be silently ignored.
        recover->excludes(field);
    }
    recover->excludes(undoRecord)->excludes(patchOut);
    std::string batchFile;
    CLI::Option* batch = app.add_option("--batch", batchFile,
                                        "run the imports listed in this TOML file ([[import]] tables of field texts) "
                                        "as one: every target imported, or every target as it was")
                             ->excludes(recover)
                             ->excludes(file2)
                             ->excludes(undo);
    for (CLI::Option* field : importFields) {
        batch->excludes(field);
    }
    app.add_flag("--json", options.Json,
                 "print the result as one JSON object on standard output, a refusal or a failure included");
    app.set_version_flag("--version", "pellux-import " PELLUX_VERSION);
    app.failure_message([](const CLI::App* /*app*/, const CLI::Error& error) {
        // The parser's message may repeat what was typed: shown as every
        // other echoed text is, escaped and cut.
        return std::string(MessagePrefix) + EscapedText(error.what()) + std::string(HelpHint) + '\n';
    });
    app.footer(
        "Exit status: 0 imported (or planned, with --dry-run; with --recover: recovered, or nothing to "
        "recover; with --undo: undone); 1 the run ended without writing; 2 usage error; 3 a write failed (the message "
        "says whether "
        "the target was restored); 128 + the signal's number when SIGINT, SIGTERM or SIGHUP stopped it (the "
        "target as it was).");
    try {
        std::vector<std::string> arguments = ParserArguments(argc, argv);
        app.parse(arguments);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error, out, err);
        return status == 0 ? ExitHelpShown : ExitUsageError;
    }
    options.File2Given = file2->count() > 0;
    // Checked once the parser has found every other fault, so that those
    // are told first (--recover with --batch is about --batch).
    if (options.Recover && !options.File2Given) {
        err << MessagePrefix << "--recover needs --file2, the file whose interrupted import to undo" << HelpHint
            << '\n';
        return ExitUsageError;
    }
    if (batch->count() > 0) {
        options.Batch = batchFile;
    }
    return options;
}

}  // namespace pellux::cli
