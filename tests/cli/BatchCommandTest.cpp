// pellux-import --batch: the batch file's reading, and batches run through
// the command on real files, as scripts run them.
#include "cli/BatchFile.h"
#include "cli/HeadlessImport.h"
#include "cli/ImportOptions.h"
#include "engine/files/RealFileSystem.h"
#include "tests/cli/CommandRuns.h"
#include "tests/engine/BatchScenario.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pellux::test {
namespace {

using cli::ParseBatchText;

// Turns a refusal into a test failure that carries the parser's message. ADD_FAILURE does not stop
// the calling test, which goes on with an empty list, so a caller must assert the size before it
// indexes the entries.
[[nodiscard]] std::vector<BatchEntry> Parsed(std::string_view text, const std::filesystem::path& folder = {}) {
    auto parsed = ParseBatchText(text, folder);
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        ADD_FAILURE() << *message;
        return {};
    }
    return std::get<std::vector<BatchEntry>>(std::move(parsed));
}

// The first import leaves out file1 and size1, which [defaults] gives; the second sets its own
// file1 and size1 over them. Keys that neither table sets, such as offset1, get built-in texts.
TEST(BatchFile, DefaultsFillWhatAnImportLeavesOutAndTheWindowsDefaultsTheRest) {
    const std::vector<BatchEntry> entries = Parsed(
        "# two imports\n"
        "[defaults]\n"
        "file1 = \"source.bin\"\n"
        "size1 = \"300\"\n"
        "\n"
        "[[import]]\n"
        "file2 = \"a.bin\"\n"
        "offset2 = \"201\"\n"
        "\n"
        "[[import]]\n"
        "file1 = \"/abs/other.bin\"\n"
        "file2 = \"b.bin\"\n"
        "size1 = \"\"\n"
        "ident2 = \"11223344\"\n",
        "batches");
    // Must stop the test here: the lines below index both entries.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].Line, 6U);
    EXPECT_EQ(entries[1].Line, 10U);
    const ImportFields& first = entries[0].Fields;
    // Relative names are resolved against the folder given to the parser, and that holds for a
    // name taken from [defaults] too. The comparison is between paths, not texts, so the separator
    // used to join them does not matter.
    EXPECT_EQ(std::filesystem::path(first.File1), std::filesystem::path("batches") / "source.bin");
    EXPECT_EQ(std::filesystem::path(first.File2), std::filesystem::path("batches") / "a.bin");
    // Three sources side by side: Offset1 is set nowhere in the text and is built in, Size1 comes
    // from [defaults], Offset2 from the import's own table.
    EXPECT_EQ(first.Offset1, "10A4BC48");
    EXPECT_EQ(first.Size1, "300");
    EXPECT_EQ(first.Offset2, "201");
    EXPECT_EQ(first.Size2, "8860");
    EXPECT_EQ(first.ident1, "890CFDED");
    EXPECT_EQ(first.ident2, "D40448E6");
    const ImportFields& second = entries[1].Fields;
    // A rooted name stays as it is, without the "batches" folder in front.
    EXPECT_EQ(std::filesystem::path(second.File1), std::filesystem::path("/abs/other.bin"));
    EXPECT_EQ(std::filesystem::path(second.File2), std::filesystem::path("batches") / "b.bin");
    // The import's empty size1 replaces the 300 of [defaults] instead of falling back to it.
    EXPECT_EQ(second.Size1, "");  // an empty text is a text, as with the options
    EXPECT_EQ(second.Offset2, "294F484");
    EXPECT_EQ(second.ident2, "11223344");
}

// Runs each malformed text through the parser and looks for fragments of the message, so the
// wording between the fragments may change without breaking the test, but the line number and the
// key may not go missing.
TEST(BatchFile, AMalformedFileIsRefusedNamingTheLineAndTheKey) {
    struct Case {
        const char* name;
        const char* text;
        // Fragments that must all occur in the message, in whatever order.
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"TOML syntax", "[[import]]\nfile1 = \"a\"\nsize1 = \n", {"line 3"}},
        {"an unclosed string", "[[import]]\nfile1 = \"a\n", {"line 2"}},
        {"an unknown key", "[[import]]\nfile1 = \"a\"\nsiz1 = \"300\"\n", {"line 3", "\"siz1\"", "file1, file2"}},
        {"an unknown key in the defaults", "[defaults]\nfile3 = \"a\"\n[[import]]\n", {"line 2", "\"file3\""}},
        {"an integer", "\n[[import]]\nsize1 = 300\n", {"line 3", "\"size1\"", "an integer"}},
        {"a bare hex number in the defaults",
         "[defaults]\nident1 = 0x890CFDED\n[[import]]\n",
         {"line 2", "\"ident1\""}},
        {"a boolean", "[[import]]\nfile1 = true\n", {"line 2", "\"file1\"", "a boolean"}},
        {"an array", "[[import]]\noffset1 = [\"1\"]\n", {"line 2", "\"offset1\"", "an array"}},
        {"a table under an import", "[[import]]\n[import.size1]\n", {"line 2", "\"size1\"", "a table"}},
        {"an unknown top-level key", "files = \"x\"\n[[import]]\n", {"line 1", "\"files\""}},
        {"an unknown table", "[[import]]\n[extra]\n", {"line 2", "\"extra\""}},
        {"import as a plain table", "[import]\nfile1 = \"a\"\n", {"line 1", "\"import\"", "[[import]]"}},
        {"defaults as a string", "defaults = \"x\"\n[[import]]\n", {"line 1", "\"defaults\""}},
        {"no import", "[defaults]\nsize1 = \"300\"\n", {"line", "no [[import]]"}},
        {"an empty file", "", {"line", "no [[import]]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseBatchText(c.text, {});
        // The assertion guards std::get below, which throws on the other alternative. It also ends
        // the whole test, so the cases after a wrongly accepted one do not run, while a missing
        // fragment lets the loop go on.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        const std::string& message = std::get<std::string>(parsed);
        for (const std::string& part : c.said) {
            EXPECT_NE(message.find(part), std::string::npos) << "missing " << part << " in: " << message;
        }
    }
}

TEST(BatchFile, NestingPastTheLimitIsRefusedBeforeTheParserRecurses) {
    // Builds a nesting of chosen depth: a header made of 8 times "a." and a last "a" has nine
    // levels, one more than the limit of 8.
    const auto repeated = [](std::string_view part, std::size_t times) {
        std::string text;
        for (std::size_t k = 0; k < times; ++k) {
            text += part;
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* said;  // empty: the nesting is within the limit
    };
    // The depth of a key adds to that of the header above it: [a.b.c.d] is four levels, the key of
    // four "e." and a last "e" is five, together nine. That case is reported at the key's line, 4,
    // not at the header's line, 2.
    const Case cases[] = {
        {"a dotted header of 50000 levels", "[[import]]\n[" + repeated("a.", 50'000) + "a]\n", "line 2: "},
        {"a dotted key of 50000 levels", "[[import]]\n" + repeated("a.", 50'000) + "a = \"1\"\n", "line 2: "},
        {"arrays 50000 deep", "[[import]]\nsize1 = " + repeated("[", 50'000) + "\n", "line 2: "},
        {"inline tables 50000 deep", "[[import]]\nsize1 = " + repeated("{a = ", 50'000) + "\n", "line 2: "},
        {"a dotted header nine deep", "[[import]]\n[" + repeated("a.", 8) + "a]\n", "line 2: "},
        {"a dotted key under a dotted header", "[[import]]\n[a.b.c.d]\n\n" + repeated("e.", 4) + "e = \"1\"\n",
         "line 4: "},
        // The parser, not the nesting, refuses these: dots and brackets in
        // strings and comments are not counted.
        {"dots in a string and a comment",
         "[[import]] # " + repeated("a.", 100) + "\nfile1 = \"" + repeated("a.[{", 100) + "\"\nfile2 = '" +
             repeated(".", 100) + "'\nsiz = \"\"\"\n" + repeated("a.b\n", 20) + "\"\"\"\n",
         ""},
        {"quoted dotted keys", "[[import]]\n\"a.b.c.d.e.f.g.h.i\" = \"1\"\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseBatchText(c.text, {});
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        const std::string& message = std::get<std::string>(parsed);
        // Each text here is refused for one reason or another, so a refusal alone proves nothing;
        // this phrase tells the nesting limit's refusal from the parser's.
        const bool tooDeep = message.find("nested more than 8 levels deep") != std::string::npos;
        if (*c.said == '\0') {
            EXPECT_FALSE(tooDeep) << message;
        } else {
            // The message must open with the line number, so nothing such as a file name may come
            // before it when the text is parsed directly.
            EXPECT_TRUE(tooDeep && message.starts_with(c.said)) << message;
        }
    }
}

TEST(BatchFile, APathWithAControlCharacterIsRefusedNotCutShort) {
    for (const char* escaped : {"\\u0000", "\\n", "\\u001B", "\\u007F"}) {
        SCOPED_TRACE(escaped);
        const auto parsed =
            ParseBatchText("[[import]]\nfile1 = \"a.bin\"\nfile2 = \"b.bin" + std::string(escaped) + ".bak\"\n", {});
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        const std::string& message = std::get<std::string>(parsed);
        // The message shows the path with its control character escaped again: after b.bin comes a
        // backslash. Finding .bak after it proves that the text was not cut at the character,
        // which matters most for the NUL.
        EXPECT_TRUE(message.starts_with("line 3: the key \"file2\" holds \"b.bin\\")) << message;
        EXPECT_NE(message.find(".bak\", a path with a control character in it"), std::string::npos) << message;
    }
    // Other fields hold texts, read by their own rules.
    EXPECT_EQ(Parsed("[[import]]\nsize2 = \"1\\u0000\"\n").size(), 1U);
}

// Tries both sides of the limit: one table too many is refused, exactly the limit is accepted.
TEST(BatchFile, MoreImportsThanABatchHoldsAreRefused) {
    std::string text;
    // The <= makes one table more than the limit. Each takes one line, so the surplus table stands
    // on line MaxBatchImports + 1, the line the message must name.
    for (std::size_t k = 0; k <= cli::MaxBatchImports; ++k) {
        text += "[[import]]\n";
    }
    const auto parsed = ParseBatchText(text, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), "line " + std::to_string(cli::MaxBatchImports + 1) + ": more than " +
                                                 std::to_string(cli::MaxBatchImports) +
                                                 " [[import]] tables: a batch holds at most " +
                                                 std::to_string(cli::MaxBatchImports) + " imports");
    // Cuts off the last table's line, which leaves exactly the limit. The tables are empty, so
    // this also shows that an import without keys of its own is accepted by the parser.
    text.resize(text.size() - std::string_view("[[import]]\n").size());
    EXPECT_EQ(Parsed(text).size(), cli::MaxBatchImports);
}

TEST(BatchFile, AFileOverSixteenMebibytesIsRefusedUnread) {
    TempFolder folder;
    // Creates the file empty; resize_file then stretches it to one byte over the limit, 16777217
    // against 16777216, the smallest size that must be refused.
    folder.Write("huge.toml", {});
    // Sparse: were it read, its 16 MiB of NULs would be a TOML error, not this.
    std::filesystem::resize_file(folder.Path("huge.toml"), cli::MaxBatchFileBytes + 1);
    const auto read = cli::ReadBatchFile(folder.Path("huge.toml"));
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_NE(std::get<std::string>(read).find("huge.toml\": 16777217 bytes or more, where a batch file holds at most "
                                               "16777216 bytes (16 MiB)"),
              std::string::npos)
        << std::get<std::string>(read);
    // The same refusal through the command: it ends with the usage status 2, and --dry-run does
    // not soften it.
    const CommandRun run = RunArgs({"--batch", folder.FieldText("huge.toml"), "--dry-run"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("16 MiB"), std::string::npos) << run.err;
}

TEST(BatchOption, CannotBeCombinedWithTheFieldOptionsOrRecover) {
    for (const char* other : {"--file1=a", "--file2=b", "--offset1=1", "--size1=1", "--offset2=1", "--size2=1",
                              "--ident1=1", "--ident2=1", "--recover"}) {
        SCOPED_TRACE(other);
        // No batch.toml is made for this test. An unreadable batch file also ends with status 2,
        // so the status alone would not show that the combination was refused; hence the check
        // that the message names --batch.
        const CommandRun run = RunArgs({"--batch", "batch.toml", other});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--batch"), std::string::npos) << run.err;
    }
}

// The world's files in a folder of their own, with a batch file listing its imports.
class BatchCommand : public testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts from the world's unchanged
    // files in a folder of its own and may overwrite them.
    void SetUp() override {
        for (const auto& [name, bytes] : world_.Files) {
            folder_.Write(name, bytes);
        }
        WriteBatchFile(world_.Imports);
    }

    // Each import's table starts at line 5 + 10 k.
    void WriteBatchFile(const std::vector<ImportFields>& imports) const {
        // Opening the stream truncates the file, so a test can call this again to replace the
        // batch that SetUp wrote. The stream closes on return, which puts the text on disk before
        // a command reads it.
        std::ofstream batch(folder_.Path("batch.toml"));
        batch << "# the imports of one mod\n[defaults]\nsize1 = \"300\"\n\n";
        for (const ImportFields& f : imports) {
            // Eight lines of keys and header and two blank ones make the ten lines per import that
            // the expected line numbers rest on; a key added here must take the place of a blank
            // line. Values are written without escaping, so they must not hold quotes or
            // backslashes.
            batch << "[[import]]\nfile1 = \"" << f.File1 << "\"\nfile2 = \"" << f.File2 << "\"\noffset1 = \""
                  << f.Offset1 << "\"\noffset2 = \"" << f.Offset2 << "\"\nsize2 = \"" << f.Size2 << "\"\nident1 = \""
                  << f.ident1 << "\"\nident2 = \"" << f.ident2 << "\"\n\n\n";
        }
    }

    [[nodiscard]] std::vector<std::string> BatchArgs() const { return {"--batch", folder_.FieldText("batch.toml")}; }

    // Has the same shape as the world's Files, so one comparison covers names and contents: a file
    // left over or missing shows up as well as a changed byte. The batch file is left out because
    // the world does not know it.
    [[nodiscard]] std::map<std::string, Bytes> Files() const {
        std::map<std::string, Bytes> files;
        for (const std::string& name : folder_.Listing()) {
            if (name != "batch.toml") {
                files[name] = folder_.Read(name);
            }
        }
        return files;
    }

    BatchWorld world_ = MakeBatchWorld();
    TempFolder folder_;
};

// Whether the JSON path `path` names the file `name` of the test's folder,
// whichever separator the system joins paths with.
[[nodiscard]] bool NamesFile(const nlohmann::json& path, const std::string& name) {
    return std::filesystem::path(path.get<std::string>()).filename() == name;
}

TEST_F(BatchCommand, EqualsItsImportsRunOneByOneFilesAndSummaries) {
    TempFolder single;
    for (const auto& [name, bytes] : world_.Files) {
        single.Write(name, bytes);
    }
    std::string outputs;
    // Runs the imports in the batch's order, on the same copies throughout, so that a later import
    // finds what the earlier ones left in a shared target.
    for (const ImportFields& f : world_.Imports) {
        const CommandRun run = RunArgs({"--file1", single.FieldText(f.File1), "--file2", single.FieldText(f.File2),
                                        "--offset1", f.Offset1, "--size1", f.Size1, "--offset2", f.Offset2, "--size2",
                                        f.Size2, "--ident1", f.ident1, "--ident2", f.ident2});
        ASSERT_EQ(run.status, 0) << run.err;
        outputs += run.out;
    }

    const CommandRun batch = RunArgs(BatchArgs());
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "");
    // Each summary under a line naming its import: number, line, File2.
    std::istringstream lines(batch.out);
    std::string summaries;
    std::size_t named = 0;
    // Splits the batch's output into heading lines, checked one by one, and the rest, which must
    // equal the single runs' output joined together. getline drops the line break, so it is put
    // back.
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("import ")) {
            summaries += line + '\n';
            continue;
        }
        // Keeps the index into the imports below in range if the command prints more headings than
        // there are imports.
        ASSERT_LT(named, world_.Imports.size()) << line;
        const std::string number =
            "import " + std::to_string(named + 1) + " (line " + std::to_string(5 + 10 * named) + "): File2 \"";
        EXPECT_TRUE(line.starts_with(number)) << line;
        EXPECT_TRUE(line.ends_with(world_.Imports[named].File2 + "\"")) << line;
        ++named;
    }
    // Catches headings that are missing, which the loop cannot notice.
    EXPECT_EQ(named, world_.Imports.size());
    EXPECT_EQ(summaries, outputs);
    // Without this, two runs that both wrote nothing would pass as equal.
    EXPECT_NE(Files(), world_.Files);
    for (const auto& [name, bytes] : Files()) {
        EXPECT_EQ(bytes, single.Read(name)) << name;
    }
    // The one file more than the world's is the batch file.
    EXPECT_EQ(folder_.Listing().size(), world_.Files.size() + 1) << "a journal or marker was left";
}

// One object for the whole batch, one summary per import, the same numbers
// as the text; a refusal gives "refused" and the error of the import.
TEST_F(BatchCommand, JsonHasOneSummaryPerImport) {
    std::vector<std::string> args = BatchArgs();
    args.emplace_back("--json");
    // Must stay the last argument: pop_back further down removes it to turn the same command into
    // a real run.
    args.emplace_back("--dry-run");
    const CommandRun dry = RunArgs(args);
    ASSERT_EQ(dry.status, 0) << dry.err;
    const auto planned = nlohmann::json::parse(dry.out);
    EXPECT_EQ(planned["status"], "planned");
    ASSERT_EQ(planned["imports"].size(), world_.Imports.size());
    // A real run, made after the dry one, whose text must show the stored lengths that the dry run
    // gave in JSON.
    const std::string text = RunArgs(BatchArgs()).out;
    for (const auto& summary : planned["imports"]) {
        const std::string line = "stored length: " + std::to_string(summary["old_stored_length"].get<int>());
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    args.pop_back();
    const CommandRun again = RunArgs(args);  // the targets now hold the imports' data already
    const auto second = nlohmann::json::parse(again.out);
    // Either outcome of importing a second time is accepted; what is checked is that the status
    // word agrees with the exit status.
    EXPECT_EQ(second["status"], again.status == 0 ? "imported" : "refused") << again.out;
}

TEST_F(BatchCommand, DryRunPrintsTheRealRunsSummariesAndWritesNothing) {
    std::vector<std::string> args = BatchArgs();
    args.emplace_back("--dry-run");
    // The dry run has to come first, since both runs must start from the same files and the real
    // one changes them.
    const CommandRun dry = RunArgs(args);
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(Files(), world_.Files);
    EXPECT_EQ(folder_.Listing().size(), world_.Files.size() + 1);

    const CommandRun real = RunArgs(BatchArgs());
    ASSERT_EQ(real.status, 0) << real.err;
    // Each summary's first line says which it is; every figure is the same.
    std::string expected = real.out;
    const std::string imported = "Imported.\n";
    const std::string wouldWrite = "Dry run: nothing was written. The import would write:\n";
    // Rewrites the first line of each summary, one per import. The position moves past the
    // inserted text, so the search goes on behind it.
    for (auto at = expected.find(imported); at != std::string::npos; at = expected.find(imported, at)) {
        expected.replace(at, imported.size(), wouldWrite);
        at += wouldWrite.size();
    }
    EXPECT_EQ(dry.out, expected);
}

TEST_F(BatchCommand, ARefusalOfTheThirdImportNamesItAndLeavesEveryFileAsItWas) {
    std::vector<ImportFields> imports = world_.Imports;
    imports[2].Offset1 = "1";  // no block there: no identifier, no pointer pair
    WriteBatchFile(imports);
    const CommandRun run = RunArgs(BatchArgs());
    EXPECT_EQ(run.status, 1);
    // Summaries of the two good imports must not appear either.
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("pellux-import: import 3 (line 25): ")) << run.err;
    EXPECT_NE(run.err.find("nothing was written"), std::string::npos) << run.err;
    EXPECT_EQ(Files(), world_.Files);
    EXPECT_EQ(folder_.Listing().size(), world_.Files.size() + 1);
}

// Each item of "imports" says which import it is: its status, the line of
// its table, its files; the outputs are listed beside them.
TEST_F(BatchCommand, JsonNamesEachImportAndTheOutputs) {
    // The folder for the patches is made before the command runs.
    std::filesystem::create_directory(folder_.Path("mod"));
    std::vector<std::string> args = BatchArgs();
    args.insert(args.end(),
                {"--json", "--patch-out", folder_.FieldText("mod"), "--undo-record", folder_.FieldText("batch.undo")});
    const CommandRun run = RunArgs(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["status"], "imported");
    ASSERT_EQ(json["imports"].size(), world_.Imports.size());
    for (std::size_t k = 0; k < world_.Imports.size(); ++k) {
        const auto& item = json["imports"][k];
        EXPECT_EQ(item["status"], "imported");
        EXPECT_EQ(item["line"], 5 + 10 * k);
        EXPECT_TRUE(NamesFile(item["file1"], world_.Imports[k].File1)) << item["file1"];
        EXPECT_TRUE(NamesFile(item["file2"], world_.Imports[k].File2)) << item["file2"];
        EXPECT_TRUE(item.contains("occurrences") && item.contains("size2")) << item;
    }
    // There is one patch per target, not per import: imports into the same file share one.
    ASSERT_EQ(json["patches"].size(), world_.Targets.size());
    for (const auto& patch : json["patches"]) {
        EXPECT_TRUE(std::filesystem::exists(patch.get<std::string>())) << patch;
    }
    EXPECT_EQ(json["undo_record"], folder_.FieldText("batch.undo"));
    // A patch is named after its target with .vcdiff added, so a.bin gives mod/a.bin.vcdiff.
    EXPECT_EQ(std::filesystem::directory_entry(folder_.Path("mod/a.bin.vcdiff")).exists(), true);
    EXPECT_EQ(std::filesystem::directory_entry(folder_.Path("mod/b.bin.vcdiff")).exists(), true);
}

TEST_F(BatchCommand, OneRecordTakesTheWholeBatchBack) {
    const std::string record = folder_.FieldText("batch.undo");
    std::vector<std::string> args = BatchArgs();
    args.insert(args.end(), {"--undo-record", record});
    const CommandRun imported = RunArgs(args);
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("Undo record written: the undo record \"" + record + "\""), std::string::npos)
        << imported.out;
    EXPECT_NE(Files(), world_.Files);

    const CommandRun undone = RunArgs({"--undo", record, "--json"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    const auto json = nlohmann::json::parse(undone.out);
    EXPECT_EQ(json["status"], "undone");
    // A batch's record lists its files under "targets", and the single "target" is null.
    EXPECT_TRUE(json["target"].is_null());
    ASSERT_EQ(json["targets"].size(), world_.Targets.size());
    std::uint64_t restored = 0;
    for (std::size_t k = 0; k < world_.Targets.size(); ++k) {
        EXPECT_TRUE(NamesFile(json["targets"][k]["target"], world_.Targets[k]));
        // The world still holds the bytes from before the import, so their size is the length the
        // undo must return to.
        EXPECT_EQ(json["targets"][k]["old_length"], world_.Files.at(world_.Targets[k]).size());
        restored += json["targets"][k]["restored_bytes"].get<std::uint64_t>();
    }
    // The total at the top must be the sum over the targets.
    EXPECT_EQ(json["restored_bytes"], restored);
    std::map<std::string, Bytes> files = Files();
    // Files() leaves out only the batch file, so the record has to be removed before comparing
    // with the world.
    files.erase("batch.undo");
    EXPECT_EQ(files, world_.Files);

    // The targets hold their old bytes again, so a second undo does not find the import's result
    // and is refused with status 1.
    const CommandRun again = RunArgs({"--undo", record});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("no longer holds what the import left"), std::string::npos) << again.err;
    // A batch's record is undone as a whole, so --file2 cannot pick one target out of it.
    const CommandRun named = RunArgs({"--undo", record, "--file2", folder_.FieldText("a.bin")});
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("--file2 cannot name one"), std::string::npos) << named.err;
}

TEST_F(BatchCommand, AMalformedOrMissingBatchFileIsAUsageError) {
    {
        // The inner block closes the stream, so the text is on disk before the command reads it.
        std::ofstream batch(folder_.Path("batch.toml"));
        batch << "[[import]]\nfile1 = \"source.bin\"\nsize1 = 300\n";
    }
    const CommandRun malformed = RunArgs(BatchArgs());
    // Status 2 is for a batch file that cannot be read or parsed; an import refused within a
    // well-formed batch gives 1.
    EXPECT_EQ(malformed.status, 2);
    EXPECT_NE(malformed.err.find("batch.toml\", line 3: the key \"size1\""), std::string::npos) << malformed.err;

    const CommandRun missing = RunArgs({"--batch", folder_.FieldText("none.toml")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.toml\": cannot be read"), std::string::npos) << missing.err;
    EXPECT_EQ(Files(), world_.Files);
}

}  // namespace
}  // namespace pellux::test
