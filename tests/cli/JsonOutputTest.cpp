// pellux-import --json: the object parses, carries the text summary's numbers
// and names the error's kind and field; and what becomes of a summary that
// standard output cannot take.
#include "cli/HeadlessImport.h"
#include "cli/JsonSummary.h"
#include "cli/ParserArguments.h"
#include "engine/files/RealFileSystem.h"
#include "tests/cli/CommandRuns.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <streambuf>

namespace pellux::test {
namespace {

using json = cli::Json;  // keeps the keys in the order they are written

// Runs an import on a small scenario in a temporary folder and checks the JSON it prints. Parse
// turns standard output into an object and TextFromJson rebuilds the text summary from it, so the
// two formats are compared as whole texts. A real run changes target.bin, so a test that imports
// more than once writes the original bytes back in between. The tests that do without this fixture
// call the JSON writer, the error names and the argument splitter directly.
class JsonOutput : public testing::Test {
protected:
    void SetUp() override {
        scenario_ =
            MakeScenario({"cli", 400'000, 0x1001, {300, {{10, 0x20000}, {60, 0x20100}}, {}}, 300'000, 200'000, 0x2001});
        options_.Fields = WriteFiles(folder_, scenario_);
        options_.Json = true;
    }

    // Parses the whole of `out`, which must be one JSON object on one line.
    static json Parse(const std::string& out) {
        // Empty output is caught by this check alone: in the next one find gives npos and size() -
        // 1 wraps round to the same value. Together they allow one newline, at the very end.
        EXPECT_TRUE(out.ends_with('\n'));
        EXPECT_EQ(out.find('\n'), out.size() - 1);
        return json::parse(out);
    }

    Scenario scenario_;
    TempFolder folder_;
    cli::ImportOptions options_;
};

// Every line of the text summary, rebuilt from the object's numbers.
std::string TextFromJson(const json& j) {
    // The signed decimal value, then its 32 bits as eight hex digits: 131072 gives "131072
    // (00020000)" and -1 gives "-1 (FFFFFFFF)". The cast to 32 bits drops the sign extension of
    // the 64-bit value.
    const auto field32 = [](const json& value) {
        std::ostringstream text;
        const auto v = value.get<std::int64_t>();
        text << v << " (" << std::hex << std::uppercase;
        // A width holds for one insertion only, so it is set after the opening bracket, right
        // before the number.
        text.width(8);
        text.fill('0');
        text << static_cast<std::uint32_t>(v) << ')';
        return text.str();
    };
    // raw_region carries first, last and bytes twice: its own for the target and, nested in
    // from_source, those of the source. Both go through here.
    const auto range = [](const json& r) {
        return std::to_string(r["first"].get<std::int64_t>()) + " to " + std::to_string(r["last"].get<std::int64_t>()) +
               " (" + std::to_string(r["bytes"].get<std::int64_t>()) + " bytes)";
    };
    std::string text = "identifier occurrences: " + std::to_string(j["occurrences"].get<int>()) + "\n";
    // The count comes from the length of the array, so a pair missing there shows up as a wrong
    // number.
    text += "pointer pairs: " + std::to_string(j["pointers"].size()) + "\n";
    for (const json& p : j["pointers"]) {
        text += "  field at block bytes " + std::to_string(p["block_bytes"]["first"].get<int>()) + " to " +
                std::to_string(p["block_bytes"]["last"].get<int>()) + ": " + field32(p["old_value"]) + " -> " +
                field32(p["new_value"]) + "\n";
    }
    text += "FirstPointer: " + field32(j["first_pointer"]) + "\n";
    text += "RelocationDelta: " + std::to_string(j["relocation_delta"].get<std::int64_t>()) + "\n";
    const json& written = j["target_positions_written"];
    text += "target positions written:\n";
    text += "  block: " + range(written["block"]) + "\n";
    text += "  raw region: " + range(written["raw_region"]) + ", from source positions " +
            range(written["raw_region"]["from_source"]) + "\n";
    text += "  stored length: " + range(written["stored_length"]) + "\n";
    text += "stored length: " + field32(j["old_stored_length"]) + " -> " + field32(j["new_stored_length"]) + "\n";
    text += "Size2: " + j["size2"].get<std::string>() + "\n";
    return text;
}

TEST_F(JsonOutput, AnImportAndItsDryRunCarryTheTextSummarysNumbers) {
    RealFileSystem files;
    // The dry run comes first because it leaves the target as it was. The real import runs last,
    // and the check after the loop reads its result.
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun);
        options_.DryRun = dryRun;
        options_.Json = false;
        const CommandRun text = RunCommand(options_, files);
        // In the second round the text run has just imported into the target. Without the original
        // bytes the JSON run would start from another stored length and report other numbers.
        folder_.Write("target.bin", scenario_.Target);
        options_.Json = true;
        const CommandRun run = RunCommand(options_, files);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const json j = Parse(run.out);
        EXPECT_EQ(j["status"], dryRun ? "planned" : "imported");
        EXPECT_EQ(j.begin().key(), "status");
        // The field positions that head the text are the fields' own, not results.
        EXPECT_EQ(text.out.substr(text.out.find("identifier occurrences:")), TextFromJson(j));
        // The second pair starts at 60 in the scenario's block and its pointer field 20 bytes
        // further on, so the field's four bytes are 80 to 83. The JSON type keeps key order, so
        // first must also come before last.
        EXPECT_EQ(j["pointers"][1]["block_bytes"], json({{"first", 80}, {"last", 83}}));
        EXPECT_FALSE(j.contains("error"));
    }
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Expected);
}

// Each case spoils one input of an import that otherwise works. Positions count from 1, so Offset2
// "0" is refused; "3OO" holds two letters, not zeros. The ident1 "01020304" is well formed but
// finds no pair, hence out_of_range and not invalid_field.
TEST_F(JsonOutput, ARefusalNamesKindFieldAndTheMessageOnStandardError) {
    RealFileSystem files;
    struct Case {
        const char* what;
        void (*change)(ImportFields&, TempFolder&);
        const char* kind;
        json field;
    };
    const Case cases[] = {
        {"Size1 unreadable", [](ImportFields& f, TempFolder&) { f.Size1 = "3OO"; }, "invalid_field", "Size1"},
        {"Offset2 no position", [](ImportFields& f, TempFolder&) { f.Offset2 = "0"; }, "invalid_field", "Offset2"},
        {"no pointer pair", [](ImportFields& f, TempFolder&) { f.ident1 = "01020304"; }, "out_of_range", "ident1"},
        {"source missing", [](ImportFields& f, TempFolder& d) { f.File1 = d.FieldText("none.bin"); }, "file_access",
         "File1"},
        {"target empty", [](ImportFields&, TempFolder& d) { d.Write("target.bin", {}); }, "empty_file", "File2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::ImportOptions options = options_;
        c.change(options.Fields, folder_);
        const CommandRun run = RunCommand(options, files);
        // The last case empties the file on disk, which working on a copy of the options does not
        // undo.
        folder_.Write("target.bin", scenario_.Target);
        EXPECT_EQ(run.status, 1);
        const json j = Parse(run.out);
        EXPECT_EQ(j["status"], "refused");
        EXPECT_EQ(j["error"]["kind"], c.kind);
        EXPECT_EQ(j["error"]["field"], c.field);
        EXPECT_EQ("pellux-import: " + j["error"]["message"].get<std::string>() + "\n", run.err);
        EXPECT_FALSE(j.contains("occurrences"));
    }
}

// A first run without a fault counts the writes of a complete import, and the second run makes the
// last of them fail. Taking the number from a run keeps the test valid when the import comes to
// write more or less often. Even that late, the target must end up with its original bytes.
TEST_F(JsonOutput, AFailedWriteIsStatusFailedAbouttheTarget) {
    FaultyFileSystem counting;
    ASSERT_EQ(RunCommand(options_, counting).status, 0);
    // The second run has to start from the same target as the first, or its number of writes could
    // differ.
    folder_.Write("target.bin", scenario_.Target);
    FaultyFileSystem files;
    files.FailWrite = counting.Writes();
    const CommandRun run = RunCommand(options_, files);
    EXPECT_EQ(run.status, 3);
    const json j = Parse(run.out);
    EXPECT_EQ(j["status"], "failed");
    EXPECT_EQ(j["error"]["kind"], "write_failed");
    EXPECT_EQ(j["error"]["field"], "File2");
    EXPECT_EQ(folder_.Read("target.bin"), scenario_.Target);
}

// Recover stays set for both runs and only the format changes, so the text output must be the
// object's notice and a newline, nothing else.
TEST_F(JsonOutput, ARecoveryWithNothingToUndo) {
    RealFileSystem files;
    options_.Recover = true;
    const CommandRun run = RunCommand(options_, files);
    EXPECT_EQ(run.status, 0) << run.err;
    const json j = Parse(run.out);
    EXPECT_EQ(j["status"], "recovered");
    EXPECT_EQ(j["outcome"], "no_journal");
    options_.Json = false;
    EXPECT_EQ(j["notice"].get<std::string>() + "\n", RunCommand(options_, files).out);
}

// Bytes that are not UTF-8 (a path's, say) must not make the output unreadable.
TEST(JsonWrite, BytesThatAreNotUtf8StillParse) {
    std::ostringstream out;
    // By default nlohmann's dump throws on invalid UTF-8. Here each of the two bad bytes becomes
    // one U+FFFD, which is EF BF BD in UTF-8, and the characters around them stay.
    cli::WriteJson(json{{"message", "bad\xFF\xFE.bin"}}, out);
    EXPECT_EQ(json::parse(out.str())["message"], "bad\xEF\xBF\xBD\xEF\xBF\xBD.bin");
}

// The list is kept by hand: a new kind is not tested until it is added here. Stopped is asked for
// first, so it has its own status whatever WroteNothing says of it.
TEST(JsonErrorKinds, EachKindHasItsOwnSnakeCaseNameAndStatus) {
    const ImportErrorKind kinds[] = {
        ImportErrorKind::EmptyFile,     ImportErrorKind::InvalidField, ImportErrorKind::FileAccess,
        ImportErrorKind::OutOfRange,    ImportErrorKind::NoMemory,     ImportErrorKind::WriteFailed,
        ImportErrorKind::RestoreFailed, ImportErrorKind::Unexpected,   ImportErrorKind::Stopped};
    std::set<std::string_view> names;
    for (const ImportErrorKind kind : kinds) {
        const std::string_view name = cli::ErrorKindName(kind);
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << name;
        names.insert(name);
        EXPECT_EQ(cli::FailureStatus(kind), kind == ImportErrorKind::Stopped ? "stopped"
                                            : WroteNothing(kind)             ? "refused"
                                                                             : "failed");
    }
    // The set drops duplicates, so two kinds with one name would leave it smaller than the list.
    EXPECT_EQ(names.size(), std::size(kinds));
    EXPECT_EQ(cli::ErrorJson(StoppedError(2, "nothing was written"))["field"], nullptr);
}

// A stream whose every write fails, as standard output does on a closed pipe.
class FailingBuffer final : public std::streambuf {
protected:
    // The buffer has no put area, so even the first character ends up here, and the end-of-file
    // value makes the stream set badbit.
    int_type overflow(int_type /*c*/) override { return traits_type::eof(); }
};

// The target is already changed when the summary is printed, so the status stays 0: a script must
// not take a lost summary for a failed import.
TEST_F(JsonOutput, ASummaryStandardOutputCannotTakeIsReportedAndTheStatusStands) {
    RealFileSystem files;
    for (const bool asJson : {false, true}) {
        SCOPED_TRACE(asJson);
        options_.Json = asJson;
        FailingBuffer buffer;
        std::ostream out(&buffer);
        std::ostringstream err;
        folder_.Write("target.bin", scenario_.Target);
        EXPECT_EQ(cli::RunHeadlessImport(options_, files, out, err), 0);
        EXPECT_EQ(folder_.Read("target.bin"), scenario_.Expected);
        EXPECT_EQ(err.str(), "pellux-import: the summary could not be written to standard output\n");
    }
}

// The result leaves out the program name and runs backwards, so the empty value split from
// "--size2=" stands before its option. "--file1=a=" stays whole because it has a value, "=" and
// "--=" because no name precedes the sign.
TEST(ParserArguments, AnEmptyValueAfterTheSignBecomesAnArgumentOfItsOwn) {
    const char* argv[] = {"pellux-import", "--size2=", "--file1=a=", "--file2=x", "--ident1", "", "=", "--="};
    const std::vector<std::string> expected{"--=", "=", "", "--ident1", "--file2=x", "--file1=a=", "", "--size2"};
    EXPECT_EQ(cli::ParserArguments(static_cast<int>(std::size(argv)), argv), expected);
}

}  // namespace
}  // namespace pellux::test
