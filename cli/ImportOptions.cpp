#include "cli/ImportOptions.h"

#include "cli/FieldOptions.h"
#include "cli/HelpText.h"
#include "cli/ParserArguments.h"
#include "cli/ProgramName.h"
#include "util/QuotedText.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::cli {

namespace {

// The option of a window field, taking the field text exactly as typed into
// `fields`. A given but empty value (--size2= or --size2 "") is an empty
// field text; an option given without a value, last on the line, is a usage
// error; an option given twice takes the last, so scripts can append
// overrides.
CLI::Option* AddFieldOption(CLI::App& app, const FieldOption& field, ImportFields& fields) {
    std::string& text = fields.*(field.Member);
    text = std::string(field.Default);
    const std::string shownDefault = field.Default.empty() ? "empty" : "\"" + text + "\"";
    return app
        .add_option("--" + std::string(field.Name), text, std::string(field.Help) + " (default " + shownDefault + ")")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->default_str("");
}

constexpr std::string_view HelpHint = " (pellux-import --help lists the options)";

// What a bare `pellux-import` prints: how the command is used, in short.
constexpr std::string_view ShortUsage =
    "Usage: pellux-import --file1 SOURCE --file2 TARGET [OPTIONS]\n"
    "       pellux-import --scan --file1 FILE [--ident1 HEX]\n"
    "       pellux-import --batch FILE | --undo RECORD | --recover --file2 TARGET\n"
    "Try 'pellux-import --help' for more information.\n";

// The number of single-character edits that turn `a` into `b`.
[[nodiscard]] std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0U : 1U)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option of `app` nearest to `unexpected`, an option it does not have
// (`--fiel1` gives `--file1`), when one is near enough to be what was meant:
// a few typing slips, never more than a third of the name.
[[nodiscard]] std::string NearestOption(const CLI::App& app, std::string_view unexpected) {
    const std::string_view given = unexpected.substr(0, unexpected.find('='));
    std::string nearest;
    std::size_t best = std::max<std::size_t>(1, std::min<std::size_t>(3, given.size() / 3)) + 1;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            const std::size_t distance = EditDistance(given, "--" + name);
            // An exact name came after `--`, where it is no option at all.
            if (distance > 0 && distance < best) {
                best = distance;
                nearest = "--" + name;
            }
        }
    }
    return nearest;
}

}  // namespace

std::variant<ImportOptions, int> ParseImportOptions(int argc, const char* const* argv, std::ostream& out,
                                                    std::ostream& err) {
    if (argc <= 1) {
        // Every field has a default but the two files, so a bare command can
        // do nothing useful: show how it is used rather than refuse a path.
        err << ShortUsage;
        return ExitUsageError;
    }
    ImportOptions options;
    CLI::App app{
        WrapText("Imports a sound's definition block and its raw data from a source file into a target "
                 "file, as the window's Import button does, and prints what it wrote. Hex fields take "
                 "bare digits (no 0x); positions count from 1.",
                 HelpWidth)};
    app.name("pellux-import");
    app.formatter(std::make_shared<HelpFormatter>());
    // Every field but File2, which --undo can take as the file to undo in.
    std::vector<CLI::Option*> importFields;
    CLI::Option* file2 = nullptr;
    for (const FieldOption& field : FieldOptions) {
        CLI::Option* option = AddFieldOption(app, field, options.Fields);
        if (field.Member == &ImportFields::File2) {
            file2 = option;
        } else {
            importFields.push_back(option);
        }
    }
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
                       "with --batch, a folder that gets one patch per target, named after it (TARGET.vcdiff). "
                       "- writes it to standard output, once the import is done, and the summary to standard error");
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
                                        "as one: every target imported, or every target as it was; - reads it from "
                                        "standard input")
                             ->excludes(recover)
                             ->excludes(file2)
                             ->excludes(undo);
    for (CLI::Option* field : importFields) {
        batch->excludes(field);
    }
    app.add_flag("--json", options.Json,
                 "print the result as one JSON object on standard output, a refusal or a failure included");
    CLI::Option* scan =
        app.add_flag("--scan", options.Scan,
                     "only list where --ident1 occurs in --file1 (1-based hex positions), its pointer pairs and, "
                     "for each run of pairs, the --offset1 and --size1 of a block that holds it; imports nothing")
            ->excludes(dryRun)
            ->excludes(recover)
            ->excludes(file2)
            ->excludes(undoRecord)
            ->excludes(patchOut)
            ->excludes(undo)
            ->excludes(batch);
    for (CLI::Option* field : importFields) {
        if (field->get_name() != "--file1" && field->get_name() != "--ident1") {
            scan->excludes(field);
        }
    }
    app.set_version_flag("--version", "pellux-import " PELLUX_VERSION
                                      "\nCopyright (c) 2026 The Pellux developers.\n"
                                      "Free software under the MIT licence: there is NO WARRANTY,\n"
                                      "to the extent permitted by law.");
    app.failure_message([](const CLI::App* /*app*/, const CLI::Error& error) {
        // The parser's message may repeat what was typed: shown as every
        // other echoed text is, escaped and cut.
        return std::string(MessagePrefix) + EscapedText(error.what()) + std::string(HelpHint) + '\n';
    });
    app.footer(WrapText(
        "Exit status: 0 imported (or planned, with --dry-run; with --recover: recovered, or nothing to recover; "
        "with --undo: undone; with --scan: scanned); 1 the run ended without writing; 2 usage error; 3 a write "
        "failed (the message says whether the target was restored); 128 + the signal's number when SIGINT, "
        "SIGTERM or SIGHUP stopped it (the target as it was).",
        HelpWidth));
    try {
        std::vector<std::string> arguments = ParserArguments(argc, argv);
        app.parse(arguments);
    } catch (const CLI::ExtrasError& error) {
        // The first unknown option, with the one it most likely stands for.
        for (const std::string& extra : app.remaining()) {
            if (extra.starts_with("--") && extra != "--") {
                const std::string nearest = NearestOption(app, extra);
                if (!nearest.empty()) {
                    err << MessagePrefix << "unknown option " << EscapedText(extra) << "; did you mean " << nearest
                        << "?" << HelpHint << '\n';
                    return ExitUsageError;
                }
            }
        }
        return app.exit(error, out, err) == 0 ? ExitHelpShown : ExitUsageError;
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
    if (options.PatchOut == StandardStreamName && batch->count() > 0) {
        // One stream holds one patch; a batch makes one per target.
        err << MessagePrefix
            << "--patch-out - writes one patch to standard output, and a batch writes one per target: name a "
               "folder for them (--patch-out DIR/)"
            << HelpHint << '\n';
        return ExitUsageError;
    }
    if (options.PatchOut == StandardStreamName && options.Json) {
        // Standard output can carry one of them, not both.
        err << MessagePrefix
            << "--patch-out - writes the patch to standard output, which --json uses for its own output" << HelpHint
            << '\n';
        return ExitUsageError;
    }
    if (batch->count() > 0) {
        options.Batch = batchFile;
    }
    return options;
}

}  // namespace pellux::cli
