// pellux-import's command line, summary and exit status, on real files.
#include "cli/HeadlessImport.h"
#include "cli/ImportOptions.h"
#include "engine/files/RealFileSystem.h"
#include "tests/cli/CommandRuns.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace pellux::test {
namespace {

using cli::ImportOptions;

// What the parser gave: options when a run can follow, or the exit status when the command line
// already ended it, as help and usage errors do.
struct Parsed {
    std::variant<ImportOptions, int> result;
    std::string out;
    std::string err;
};

Parsed Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"pellux-import"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    // Both streams are read only after the parse, once everything it has to say is in them.
    auto result = cli::ParseImportOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(result), out.str(), err.str()};
}

TEST(ImportCommandLine, LeftOutOptionsTakeTheWindowsDefaults) {
    // A bare command line is a usage error, so one harmless option is given to get the fields
    // through. The defaults are spelled out below rather than read from the option table, so that
    // a changed default is noticed.
    const Parsed p = Parse({"--dry-run"});
    ASSERT_TRUE(std::holds_alternative<ImportOptions>(p.result));
    const ImportFields& f = std::get<ImportOptions>(p.result).Fields;
    EXPECT_EQ(f.File1, "");
    EXPECT_EQ(f.File2, "");
    EXPECT_EQ(f.Offset1, "10A4BC48");
    EXPECT_EQ(f.Size1, "7304");
    EXPECT_EQ(f.Offset2, "294F484");
    EXPECT_EQ(f.Size2, "8860");
    EXPECT_EQ(f.ident1, "890CFDED");
    EXPECT_EQ(f.ident2, "D40448E6");
    EXPECT_TRUE(std::get<ImportOptions>(p.result).DryRun);
}

// The parser does not judge field texts: "1G", "12abc" and inner or leading spaces pass through
// untouched, and only a run decides whether they make sense. Both spellings, "--name value" and
// "--name=value", are mixed on purpose.
TEST(ImportCommandLine, TakesFieldTextsAsTheyStandEmptyOnesIncluded) {
    const Parsed p =
        Parse({"--file1", "a b", "--file2=c", "--offset1", " 10a4 bc48", "--size1", "", "--offset2=", "--size2=12abc",
               "--ident1", "1G", "--ident2", "x", "--dry-run", "--file2", "d"});
    ASSERT_TRUE(std::holds_alternative<ImportOptions>(p.result)) << p.err;
    const ImportOptions& o = std::get<ImportOptions>(p.result);
    EXPECT_EQ(o.Fields.File1, "a b");
    EXPECT_EQ(o.Fields.File2, "d");  // the last given
    EXPECT_EQ(o.Fields.Offset1, " 10a4 bc48");
    EXPECT_EQ(o.Fields.Size1, "");
    EXPECT_EQ(o.Fields.Offset2, "");
    EXPECT_EQ(o.Fields.Size2, "12abc");
    EXPECT_EQ(o.Fields.ident1, "1G");
    EXPECT_EQ(o.Fields.ident2, "x");
    EXPECT_TRUE(o.DryRun);
}

// These command lines end in the parser, with 0 for help and version, which answer on standard
// output, and 2 for usage errors, which answer on standard error.
TEST(ImportCommandLine, HelpVersionAndUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;
        bool onErr;
    };
    const Case cases[] = {
        {{"--help"}, 0, "--dry-run", false},
        {{"--version"}, 0, PELLUX_TEST_VERSION, false},
        {{"--no-such-option"}, 2, "--no-such-option", true},
        {{"stray"}, 2, "stray", true},
        {{"--dry-run=maybe"}, 2, "dry-run", true},
        // A value option last on the line without its value.
        {{"--ident1"}, 2, "--ident1", true},
        {{"--file1", "a", "--dry-run", "--size2"}, 2, "--size2", true},
        {{"--file2=b", "--offset1=1", "--file2"}, 2, "--file2", true},
        // --recover only finishes an interrupted run in --file2: an import
        // option with it would be ignored, and without --file2 it has no file.
        {{"--recover"}, 2, "--file2", true},
        {{"--recover", "--json"}, 2, "--file2", true},
        {{"--recover", "--file2=b", "--file1=a"}, 2, "--file1", true},
        {{"--recover", "--file2=b", "--offset1=1"}, 2, "--offset1", true},
        {{"--recover", "--file2=b", "--ident2=1"}, 2, "--ident2", true},
        {{"--recover", "--file2=b", "--undo-record=r"}, 2, "--undo-record", true},
        {{"--recover", "--file2=b", "--patch-out=p"}, 2, "--patch-out", true},
        // Standard output carries the patch or the JSON object, not both.
        {{"--file1=a", "--file2=b", "--patch-out=-", "--json"}, 2, "--json uses", true},
        {{"--json", "--patch-out", "-", "--dry-run"}, 2, "--json uses", true},
        // What the parser repeats of the command line is escaped and cut.
        {{"--no-such\x1B]0;owned\a" + std::string(1000, 'x')}, 2, "--no-such\\x1B]0;owned\\x07xxx", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const Parsed p = Parse(c.args);
        ASSERT_TRUE(std::holds_alternative<int>(p.result));
        EXPECT_EQ(std::get<int>(p.result), c.status);
        // Looks only in the stream the case names, so a right message on the wrong stream fails;
        // both streams are shown then.
        EXPECT_NE((c.onErr ? p.err : p.out).find(c.said), std::string::npos) << p.out << p.err;
        // Every usage error is one line under the program's name, free of raw escape characters
        // and short. The last case puts this to the test: its argument alone has over 1000
        // characters, so the message stays under 500 only if it is cut.
        if (c.onErr) {
            EXPECT_TRUE(p.err.starts_with("pellux-import: ")) << p.err;
            EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
            EXPECT_EQ(p.err.find('\x1B'), std::string::npos) << p.err;
            EXPECT_LT(p.err.size(), 500U) << p.err;
        }
    }
    // Compares the whole text, not a part. The version macro must be a string literal, since it is
    // joined with the literals around it.
    EXPECT_EQ(Parse({"--version"}).out, "pellux-import " PELLUX_TEST_VERSION
                                        "\nCopyright (c) 2026 The Pellux developers.\n"
                                        "Free software under the MIT licence: there is NO WARRANTY,\n"
                                        "to the extent permitted by law.\n");
}

// What a new user meets first: a bare command, a slip of the fingers, a
// help that fits the terminal.
TEST(ImportCommandLine, FirstContact) {
    // A status of 0 here means that the parser accepted the line and gave options, unlike in the
    // test above, where 0 is the end of a help or version call.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of it; empty: nothing on standard error
    };
    const Case cases[] = {
        {{}, 2, "Try 'pellux-import --help'"},
        {{"--fiel1", "a"}, 2, "pellux-import: unknown option --fiel1; did you mean --file1?"},
        {{"--file1", "a", "--dryrun"}, 2, "unknown option --dryrun; did you mean --dry-run?"},
        {{"--offset=10"}, 2, "did you mean --offset1?"},
        {{"--jason"}, 2, "did you mean --json?"},
        {{"--no-such-option"}, 2, "--no-such-option"},
        {{"--dry-run", "--"}, 0, ""},
        {{"--dry-run", "--", "--file1"}, 2, "--file1"},
        {{"--scan", "--file2", "t"}, 2, "--file2"},
        {{"--scan", "--offset1", "1"}, 2, "--offset1"},
    };
    for (const Case& c : cases) {
        // The number of arguments tells the two cases that begin with --dry-run apart in a
        // failure's trace.
        SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.front() + " " + std::to_string(c.args.size()));
        const Parsed p = Parse(c.args);
        if (c.status == 0) {
            EXPECT_TRUE(std::holds_alternative<ImportOptions>(p.result)) << p.err;
            // An accepted line has no status or message to compare, so the rest of the loop is for
            // refused ones.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<int>(p.result));
        EXPECT_EQ(std::get<int>(p.result), c.status);
        EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
    }
    // A suggestion appears only when some option is close enough: "--fiel1" gets one, while this
    // name resembles none and must not be given a misleading hint.
    EXPECT_EQ(Parse({"--no-such-option"}).err.find("did you mean"), std::string::npos);

    const std::string help = Parse({"--help"}).out;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // getline drops the line break, so 80 is the count of characters shown.
        EXPECT_LE(line.size(), 80U) << line;
    }
    EXPECT_EQ(help.find("Excludes"), std::string::npos) << help;
    EXPECT_NE(help.find("--scan"), std::string::npos) << help;
}

// The accepting side of the --recover rules: --file2 is enough by itself, and --json may go with
// it because it is not an import option.
TEST(ImportCommandLine, RecoverWithFile2AloneIsARecovery) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--recover", "--file2=b"},
                                                 std::vector<std::string>{"--recover", "--file2=b", "--json"}}) {
        const Parsed p = Parse(args);
        ASSERT_TRUE(std::holds_alternative<ImportOptions>(p.result)) << p.err;
        EXPECT_TRUE(std::get<ImportOptions>(p.result).Recover);
    }
}

// An option given an empty text must differ from one left out, which would take the default
// "890CFDED". Checking Json as well shows that the empty value did not swallow the option after
// it, and the third line that a later empty value replaces an earlier "x".
TEST(ImportCommandLine, AnEmptyValueIsGivenAfterTheSignOrAsAnEmptyArgument) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--ident1=", "--json"}, std::vector<std::string>{"--ident1", "", "--json"},
          std::vector<std::string>{"--ident1=x", "--json", "--ident1="}}) {
        const Parsed p = Parse(args);
        ASSERT_TRUE(std::holds_alternative<ImportOptions>(p.result)) << p.err;
        EXPECT_EQ(std::get<ImportOptions>(p.result).Fields.ident1, "");
        EXPECT_TRUE(std::get<ImportOptions>(p.result).Json);
    }
}

// Gives each test a folder of its own with a source and a target on the real disk, and options
// that import one into the other. The tests change `options_` and the files freely, as gtest
// builds a new fixture for each.
class ImportCommand : public testing::Test {
protected:
    void SetUp() override {
        scenario_ =
            MakeScenario({"cli", 400'000, 0x1001, {300, {{10, 0x20000}, {60, 0x20100}}, {}}, 300'000, 200'000, 0x2001});
        options_.Fields = WriteFiles(folder_, scenario_);
        // Deliberately untidy, with spaces and a zero fraction: the run must read it as 8860,
        // which the summary's "Size2" line confirms.
        options_.Fields.Size2 = " 88 60.0";
    }

    Scenario scenario_;
    TempFolder folder_;
    ImportOptions options_;
};

// The summary's numbers follow from one another. The first pointer moves from 131072 to 200000 and
// the second keeps its distance of 256, so it becomes 200256, as does the stored length. Ranges
// include both ends: 8193 to 8493 is 8493 - 8193 + 1 = 301 bytes, and 200000 to 331328 is 131329.
TEST_F(ImportCommand, ImportsAndPrintsTheSummary) {
    RealFileSystem files;
    const CommandRun run = RunCommand(options_, files);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Expected);
    // Each text ends with its line break, so a line with something extra at its end does not
    // match.
    for (const char* line : {
             "Imported.\n",
             "identifier occurrences: 4\n",
             "pointer pairs: 2\n",
             "  field at block bytes 30 to 33: 131072 (00020000) -> 200000 (00030D40)\n",
             "  field at block bytes 80 to 83: 131328 (00020100) -> 200256 (00030E40)\n",
             "FirstPointer: 131072 (00020000)\n",
             "RelocationDelta: 256\n",
             "  block: 8193 to 8493 (301 bytes)\n",
             "  raw region: 200000 to 331328 (131329 bytes), from source positions 131072 to 262400 (131329 bytes)\n",
             "  stored length: 9 to 12 (4 bytes)\n",
             "stored length: 200000 (00030D40) -> 200256 (00030E40)\n",
             "Size2: 8860\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << run.out;
    }
}

TEST_F(ImportCommand, DryRunPrintsTheSameAndWritesNothing) {
    RealFileSystem files;
    options_.DryRun = true;
    // The dry run has to come first: the real import changes the target, and the two summaries can
    // only be alike if both start from the same bytes.
    const CommandRun dry = RunCommand(options_, files);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);
    // Listing the folder also catches files left beside the target, which comparing the target's
    // bytes would miss.
    EXPECT_EQ(folder_.Listing(), (std::set<std::string>{"source.bin", "target.bin"}));
    EXPECT_TRUE(dry.out.starts_with("Dry run: nothing was written."));

    options_.DryRun = false;
    const CommandRun real = RunCommand(options_, files);
    // The first line says whether anything was written and so differs; everything from the first
    // line break on must be the same.
    EXPECT_EQ(dry.out.substr(dry.out.find('\n')), real.out.substr(real.out.find('\n')));
}

TEST_F(ImportCommand, ARefusalEndsWithStatus1AndTheMessageOnStandardError) {
    RealFileSystem files;
    // A dry run must refuse what a real run refuses, with the same status and message.
    for (const bool dryRun : {false, true}) {
        options_.DryRun = dryRun;
        options_.Fields.Size1 = "3OO";
        const CommandRun run = RunCommand(options_, files);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Size1: \"3OO\""), std::string::npos) << run.err;
        EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);
    }
    folder_.Write("target.bin", {});
    // Size1 is made valid again so that the empty target is the only thing left to refuse. DryRun
    // is still true from the loop's last pass.
    options_.Fields.Size1 = "300";
    const CommandRun empty = RunCommand(options_, files);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "pellux-import: File2 \"" + options_.Fields.File2 + "\": Empty file\n");
}

// A field text or path reaches the terminal quoted, escaped and cut: a pasted
// megabyte or an escape sequence must not flood or drive it.
TEST_F(ImportCommand, FieldTextsAndPathsInMessagesAreQuotedEscapedAndCut) {
    RealFileSystem files;
    // An escape sequence, then 100,000 digits, then a line break. The message must show the
    // control characters as text, such as \x07 followed by the first sevens, and end the cut value
    // in "...".
    options_.Fields.Size1 = "\x1B]0;owned\a" + std::string(100'000, '7') + "\n";
    const CommandRun field = RunCommand(options_, files);
    EXPECT_EQ(field.status, 1);
    EXPECT_NE(field.err.find("Size1: \"\\x1B]0;owned\\x07777"), std::string::npos) << field.err;
    EXPECT_NE(field.err.find("...\" is not a whole number"), std::string::npos) << field.err;
    EXPECT_EQ(field.err.find('\x1B'), std::string::npos);
    EXPECT_LT(field.err.size(), 500U);

    // Size1 must be valid again, or the run would have a second reason to refuse besides the path.
    options_.Fields.Size1 = "300";
    options_.Fields.File1 = folder_.FieldText("line\nbreak.bin");
    const CommandRun path = RunCommand(options_, files);
    EXPECT_EQ(path.status, 1);
    // Missing, or (on Windows) a name no file can have: either way shown escaped, on one line.
    EXPECT_NE(path.err.find("line\\nbreak.bin\": "), std::string::npos) << path.err;
    EXPECT_TRUE(path.err.ends_with("; nothing was written\n")) << path.err;
    // The line break inside the file's name is shown as a backslash and an n, so the only real one
    // ends the message.
    EXPECT_EQ(std::count(path.err.begin(), path.err.end(), '\n'), 1);
}

TEST_F(ImportCommand, AFailedWriteEndsWithStatus3AndTheTargetRestored) {
    // A run without faults counts the writes. It also completes the import, so the target must be
    // put back before the failing run starts from the same bytes.
    FaultyFileSystem counting;
    ASSERT_EQ(RunCommand(options_, counting).status, 0);
    folder_.Write("target.bin", scenario_.Target);
    FaultyFileSystem files;
    files.FailWrite = counting.Writes();  // the length, the last: the target is already changed
    const CommandRun run = RunCommand(options_, files);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("restored"), std::string::npos) << run.err;
    // Status 3 tells a script that writing had begun; the bytes show that the restore named in the
    // message did take place.
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);
}

// The numbers are written out rather than taken from the table, because scripts depend on them: 1
// for an import that was refused, 3 for one that failed while writing or restoring.
TEST(ImportCommandStatus, OneStatusPerKindOfEnd) {
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::EmptyFile), 1);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::InvalidField), 1);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::FileAccess), 1);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::OutOfRange), 1);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::NoMemory), 1);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::WriteFailed), 3);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::RestoreFailed), 3);
    EXPECT_EQ(cli::ExitStatusFor(ImportErrorKind::Unexpected), 1);
}

// Outputs must not take names that the program keeps for its own journals and commit markers, in a
// dry run as in a real one.
TEST_F(ImportCommand, AnOutputWithTheNameOfAJournalOrAMarkerIsRefusedBeforeAnyWrite) {
    RealFileSystem files;
    const std::string target = options_.Fields.File2;
    struct Case {
        // A pointer to member lets one loop put the path into either output option.
        std::string ImportOptions::*option;
        std::string path;
        bool dryRun;
        const char* said;
    };
    // The name alone decides: the second case writes the ending in capitals and belongs to a file
    // that is not this import's target, and it is refused all the same.
    const Case cases[] = {
        {&ImportOptions::PatchOut, target + ".pellux-journal", true, "names a journal"},
        {&ImportOptions::PatchOut, folder_.FieldText("other.bin.PELLUX-JOURNAL"), false, "names a journal"},
        {&ImportOptions::UndoRecord, target + ".pellux-journal", false, "names a journal"},
        {&ImportOptions::UndoRecord, target + ".pellux-batch-00000000deadbeef", false, "names a batch's commit marker"},
        {&ImportOptions::PatchOut, folder_.FieldText("x.pellux-batch-1"), true, "names a batch's commit marker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A copy for each case, so that an output set by one does not remain for the next.
        ImportOptions options = options_;
        options.*(c.option) = c.path;
        options.DryRun = c.dryRun;
        const CommandRun run = RunCommand(options, files);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
        EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);
        // The refusal has to come before the output is opened, or an empty file of that name would
        // be left behind.
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
}

}  // namespace
}  // namespace pellux::test
