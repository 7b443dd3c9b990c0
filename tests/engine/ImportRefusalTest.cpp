// Every run that is refused: one message naming the field or the file, the
// pointer back, the target byte for byte as it was, and no file created.
#include "engine/files/RealFileSystem.h"
#include "engine/plan/PlanImport.h"
#include "engine/plan/PlannedWrites.h"
#include "engine/run/RunImport.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/PlanAndApply.h"

#include <gtest/gtest.h>

#include <functional>

namespace pellux::test {
namespace {

// The pairs start at offsets 10 and 60 of a 301-byte block, so MakeBlock puts these values at
// offsets 30 and 80. Their difference sets how much is copied: 0x20000 and 0x20100 differ by 256,
// which makes a region of 256 + 131073 = 131329 bytes.
BlockShape Pairs(std::int32_t first, std::int32_t second) {
    return {300, {{10, first}, {60, second}}, {}};
}

// A source and target that import cleanly unless a case changes them.
ScenarioShape Refused(BlockShape block, std::int32_t storedLength = 5001) {
    // The final false keeps MakeScenario from working out an imported target, which it could not
    // do for a block without pairs.
    return {"", 400'000, 0x1001, std::move(block), 5000, storedLength, 0x201, false, false};
}

// Called after the files are written; may change files and fields.
using Change = std::function<void(const TempFolder&, ImportFields&)>;

// For a case whose fault is already in its shape. The test calls `change` without a check, and an
// empty std::function would throw there.
const Change None = [](const TempFolder&, ImportFields&) {
};

// A case is spoiled either in `shape`, before the files are made, or in `change`, once they are on
// disk.
struct Case {
    const char* name;
    ScenarioShape shape;
    Change change;
    ImportErrorKind kind;
    std::vector<std::string> said;  // parts of the message, in order
};

// Puts an ident every 4 bytes from offset 0 on, so neighbours are never the 8 bytes apart that a
// pair needs. With 502 the idents fill 2008 bytes of a 2049-byte block, one occurrence more than
// the 501 the message names.
BlockShape ManySingles(std::size_t count) {
    BlockShape shape{static_cast<std::int32_t>(count * 4 + 40), {}, {}};
    for (std::size_t k = 0; k < count; ++k) {
        shape.Singles.push_back(4 * k);
    }
    return shape;
}

// Some faults rest on sums. Size1 73 reads 74 bytes, but the second pair's value sits at offsets
// 80 to 83. A stored length of 2147483000 moves the second pointer to 2147483000 + 2000 - 1000 =
// 2147484000, past 2147483647. Pointers 300000 and 100000 give 100000 - 300000 + 131073 = -68927
// bytes to copy, while the stored length of 1000000 keeps the second rebased pointer at 800000,
// above 0, so only the size is at fault.
std::vector<Case> Cases() {
    // With the default lengths nothing here is out of range: the pointers become 5001 and 5257,
    // and the region ends at position 262400 of a 400000-byte source.
    const BlockShape good = Pairs(0x20000, 0x20100);
    return {
        {"source missing",
         Refused(good),
         [](const TempFolder& f, ImportFields&) { std::filesystem::remove(f.Path("source.bin")); },
         ImportErrorKind::FileAccess,
         {"File1 \"", "source.bin\"", "file not found"}},
        {"target missing",
         Refused(good),
         [](const TempFolder& f, ImportFields&) { std::filesystem::remove(f.Path("target.bin")); },
         ImportErrorKind::FileAccess,
         {"File2 \"", "target.bin\"", "file not found"}},
        {"source is a folder",
         Refused(good),
         [](const TempFolder& f, ImportFields& fields) {
             std::filesystem::create_directory(f.Path("folder"));
             fields.File1 = f.FieldText("folder");
         },
         ImportErrorKind::FileAccess,
         {"File1 \"", "folder\": "}},
        {"no source named",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.File1.clear(); },
         ImportErrorKind::FileAccess,
         {"File1 \"\"", "no file name given"}},
        {"empty source",
         Refused(good),
         [](const TempFolder& f, ImportFields&) { f.Write("source.bin", {}); },
         ImportErrorKind::EmptyFile,
         {"Empty file"}},
        {"empty target",
         Refused(good),
         [](const TempFolder& f, ImportFields&) { f.Write("target.bin", {}); },
         ImportErrorKind::EmptyFile,
         {"Empty file"}},
        {"Size1 not a number",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.Size1 = "300a"; },
         ImportErrorKind::InvalidField,
         {"Size1: \"300a\""}},
        {"Offset1 of 0",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.Offset1 = "0"; },
         ImportErrorKind::InvalidField,
         {"Offset1"}},
        {"Offset2 of nine digits",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.Offset2 = "000000201"; },
         ImportErrorKind::InvalidField,
         {"Offset2", "more than eight"}},
        {"stored length 0", Refused(good, 0), None, ImportErrorKind::OutOfRange, {"File2 \"", "stored length", " 0,"}},
        {"stored length negative",
         Refused(good, -2147483647 - 1),
         None,
         ImportErrorKind::OutOfRange,
         {"File2 \"", "-2147483648"}},
        {"no pointer pair",
         Refused({300, {}, {10, 40}}),
         None,
         ImportErrorKind::OutOfRange,
         {"ident1: occurs 2 times in the block", "but no two in a row are 8 bytes apart", "no pointer pair"}},
        {"ident1 in lower case finds no pair",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.ident1 = "890cfded"; },
         ImportErrorKind::OutOfRange,
         {"ident1: \"890cfded\" occurs 0 times in the block (File1 positions hex 1001 to 112D)", "no pointer pair",
          "upper case"}},
        {"ident1 absent from the block",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.ident1 = "01020304"; },
         ImportErrorKind::OutOfRange,
         {"ident1: \"01020304\" occurs 0 times", "no pointer pair; nothing was written"}},
        {"ident1 with 0x",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.ident1 = "0x01020304"; },
         ImportErrorKind::OutOfRange,
         {"ident1", "hex fields take no 0x"}},
        {"block past the end of File1",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.Offset1 = "10A4BC48"; },
         ImportErrorKind::OutOfRange,
         {"Offset1: the block (File1 positions hex 10A4BC48 to 10A4BD74) lies past the end of File1 \"",
          "source.bin\", which holds 400000 bytes (positions hex 1 to 61A80)", "no pointer pair"}},
        {"Offset1 with 0x",
         Refused(good),
         [](const TempFolder&, ImportFields& fields) { fields.Offset1 = "0x1001"; },
         ImportErrorKind::InvalidField,
         {"Offset1: \"0x1001\" is no position", "hex fields take no 0x"}},
        {"FirstPointer 0",
         Refused(Pairs(0, 0x100)),
         None,
         ImportErrorKind::OutOfRange,
         {"first pointer field", "holds 0"}},
        {"FirstPointer negative",
         Refused(Pairs(-5, 0x100)),
         None,
         ImportErrorKind::OutOfRange,
         {"first pointer field", "-5"}},
        {"pointer field past the block's end",
         Refused({73, {{10, 0x20000}, {60, 0x20100}}, {}}),
         None,
         ImportErrorKind::OutOfRange,
         {"Size1", "past the block's end"}},
        {"502 occurrences", Refused(ManySingles(502)), None, ImportErrorKind::OutOfRange, {"ident1", "more than 501"}},
        {"rebased pointer past 2147483647",
         Refused(Pairs(1000, 2000), 2'147'483'000),
         None,
         ImportErrorKind::OutOfRange,
         {"rebased"}},
        {"region size below 0",
         Refused(Pairs(300'000, 100'000), 1'000'000),
         None,
         ImportErrorKind::OutOfRange,
         {"below 0"}},
    };
}

TEST(ImportRefusal, LeavesEverythingAsItWasAndSaysWhy) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Scenario s = MakeScenario(c.shape);
        TempFolder folder;
        ImportFields fields = WriteFiles(folder, s);
        // Size2 is no reason for refusal: its leading digits come back as `size2:12` in the first
        // feedback call even though the run then fails.
        fields.Size2 = "12abc";
        c.change(folder, fields);
        // Taken after the change, so a file the case removed or a folder it added is part of the
        // state to keep.
        const std::set<std::string> listing = folder.Listing();
        const bool targetExists = std::filesystem::exists(folder.Path("target.bin"));
        const Bytes target = targetExists ? folder.Read("target.bin") : Bytes{};

        RealFileSystem files;
        // Planned on its own first, because this returns the error as a value with its kind, while
        // the feedback of RunImport holds only text. Both must give the same message.
        const auto planned = PlanFromFields(fields, files);
        ASSERT_TRUE(std::holds_alternative<ImportError>(planned));
        EXPECT_EQ(std::get<ImportError>(planned).Kind, c.kind);

        RecordingFeedback feedback;
        RunImport(fields, feedback);
        // Stops the test before the indexing below if a call is lacking. The last call has to be
        // busy off, so a refused run also ends the busy state.
        ASSERT_EQ(feedback.Calls.size(), 4U);
        EXPECT_EQ(feedback.Calls[0], "size2:12");
        EXPECT_EQ(feedback.Calls[1], "busy:1");
        EXPECT_EQ(feedback.Calls[3], "busy:0");
        const std::string& message = feedback.Calls[2];
        EXPECT_EQ(message, "message:" + std::get<ImportError>(planned).Message);
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            // The search starts where the last part was found, which holds the parts to their
            // order. After a miss `at` is npos, and the parts that follow fail as well.
            at = message.find(part, at);
            EXPECT_NE(at, std::string::npos) << "\"" << part << "\" missing from " << message;
        }
        EXPECT_EQ(folder.Listing(), listing);
        if (targetExists) {
            EXPECT_EQ(folder.Read("target.bin"), target);
        }
    }
}

// The one refusal whose words are fixed: the file it is about goes beside
// them, for the front ends that have room to say it.
TEST(ImportRefusal, EmptyFileIsExactlyThatText) {
    TempFolder folder;
    folder.Write("empty", {});
    folder.Write("full", Bytes(20, 1));
    RealFileSystem files;
    // Either file can be the empty one, and the field named must follow it. The blank fields at
    // the end do not change the answer.
    for (const auto& [file1, file2] : {std::pair{"empty", "full"}, std::pair{"full", "empty"}}) {
        const auto planned =
            PlanFromFields({folder.FieldText(file1), folder.FieldText(file2), "1", "10", "1", "", "", ""}, files);
        ASSERT_TRUE(std::holds_alternative<ImportError>(planned));
        const ImportError& error = std::get<ImportError>(planned);
        EXPECT_EQ(error.Message, "Empty file");
        // file1 is a plain char pointer here, so it is made a string to compare the text and not
        // the address.
        const std::string field = std::string(file1) == "empty" ? "File1" : "File2";
        EXPECT_EQ(error.Field, field);
        EXPECT_EQ(FullMessage(error), field + " \"" + folder.FieldText("empty") + "\": Empty file");
    }
}

TEST(ImportRefusal, TooLittleFreeSpaceOnTheTargetsDisk) {
    const Scenario s = MakeScenario({"space", 400'000, 0x1001, Pairs(0x20000, 0x20100), 5000, 5001, 0x201});
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    FaultyFileSystem files;
    const auto planned = PlanFromFields(fields, files);
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(planned));
    const ImportPlan& plan = std::get<ImportPlan>(planned);
    // The region starts at position 5001 and has 256 + 131073 bytes, so the target ends at 5001 +
    // 256 + 131072 = 136329, which is 131329 more than the 5000 bytes already there.
    const std::uint64_t growth = 5001 + 0x100 + 131'072 - 5000;
    // The journal beside the target needs room too, before the first write.
    const std::uint64_t journal = JournalBytes(OverwrittenRanges(plan, WritesOf(plan)));
    EXPECT_GT(journal, 0x1000U) << "the journal saves the block's old bytes";
    // The first claim has room for the longer target but none for the journal, the second lacks a
    // single byte. The message gives the full need both times.
    for (const std::uint64_t claimed : {growth, growth + journal - 1}) {
        files.ClaimedSpace = claimed;
        const auto refused = PlanFromFields(fields, files);
        ASSERT_TRUE(std::holds_alternative<ImportError>(refused));
        EXPECT_EQ(std::get<ImportError>(refused).Kind, ImportErrorKind::FileAccess);
        EXPECT_NE(std::get<ImportError>(refused).Message.find("not enough free space on its disk (" +
                                                              std::to_string(growth + journal) + " bytes needed"),
                  std::string::npos)
            << std::get<ImportError>(refused).Message;
    }

    // Exactly the needed amount is enough; with the refusal at one byte less, this fixes the
    // limit.
    files.ClaimedSpace = growth + journal;
    EXPECT_TRUE(std::holds_alternative<ImportPlan>(PlanFromFields(fields, files)));
}

}  // namespace
}  // namespace pellux::test
