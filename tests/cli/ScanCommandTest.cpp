// pellux-import --scan, and the refusals that name why a block holds no
// pointer pair, as a user of the command sees them.
#include "tests/cli/CommandRuns.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellux::test {
namespace {

// Builds a small source with known pairs and a target with a stored length, then runs the command
// with argument lists as a user would type them and looks for fragments of its output. One test
// scans the source, the next feeds the block the scan names to a dry run of the import, and the
// last checks that a refusal names its cause. Offsets in the code count from 0 while the command's
// hex positions count from 1, so offset 0x100 appears as 101.
constexpr std::array<std::uint8_t, 4> Ident{0x89, 0x0C, 0xFD, 0xED};

// A source of 0x3000 bytes: two pairs at 0x100 and 0x200 (pointer values
// 0x2000 and 0x2100), a lone occurrence at 0x800, a pair at 0x1000 whose
// pointer is 0x2200, and a stored length of 0x1000 at bytes 9 to 12.
Bytes Source() {
    Bytes bytes(0x3000, 0);
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (std::size_t k = 0; k < 4; ++k) {
            // Least significant byte first: 0x2100 is stored as 00 21 00 00.
            bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
        }
    };
    const auto ident = [&](std::size_t at) {
        std::copy(Ident.begin(), Ident.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // Two occurrences whose starts are 8 bytes apart make a pair. These three pairs and the lone
    // occurrence at 0x800 give the 7 occurrences the scan reports.
    for (const std::size_t pair : {0x100U, 0x200U, 0x1000U}) {
        ident(pair);
        ident(pair + 8);
    }
    ident(0x800);
    // A pair's pointer field starts 20 bytes after its first occurrence: 0x100 + 0x14 = 0x114,
    // which the scan shows as position 115.
    put(0x114, 0x2000);
    put(0x214, 0x2100);
    put(0x1014, 0x2200);
    put(8, 0x1000);
    return bytes;
}

class ScanCommand : public testing::Test {
protected:
    void SetUp() override {
        folder_.Write("s.bin", Source());
        folder_.Write("t.dat", Bytes(0x1000, 0));
        Bytes target(0x1000, 0);
        // The second byte of the little-endian field at offsets 8 to 11, so the field reads 00 10
        // 00 00.
        target[9] = 0x10;  // stored length 0x1000
        folder_.Write("t.dat", target);
    }

    TempFolder folder_;
};

TEST_F(ScanCommand, ListsOccurrencesPairsAndTheBlockOfEachRun) {
    // No --ident1 is given, so the scan searches for its default, which has the same four bytes as
    // Ident.
    const CommandRun run = RunArgs({"--scan", "--file1", folder_.FieldText("s.bin")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The first block runs from 101 to 218, the last byte of the second pair's pointer field. Its
    // size1 is last minus first, 0x218 - 0x101 = 279, so the block holds 280 bytes.
    for (const char* said :
         {"(12288 bytes): ident1 890CFDED (bytes 89 0C FD ED) occurs 7 times", "  101 109 201 209 801 1001 1009\n",
          "pointer pairs (two occurrences in a row 8 bytes apart): 3",
          "  101 and 109: pointer field at 115 holds 2000 (8192)",
          "  pairs 1 to 2: --offset1 101 --size1 279 (File1 positions 101 to 218)",
          "  pairs 3 to 3: --offset1 1001 --size1 23 (File1 positions 1001 to 1018)"}) {
        EXPECT_NE(run.out.find(said), std::string::npos) << said << " missing from\n" << run.out;
    }

    const CommandRun json = RunArgs({"--scan", "--json", "--file1", folder_.FieldText("s.bin")});
    EXPECT_EQ(json.status, 0);
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object["status"], "scanned");
    EXPECT_EQ(object["occurrence_count"], 7);
    // Pointer values are numbers in the object, while positions and sizes are strings written as
    // the options take them.
    EXPECT_EQ(object["pairs"][2]["pointer"], 0x2200);
    EXPECT_EQ(object["pairs"][0]["pointer_field"], "115");
    EXPECT_EQ(object["runs"][0]["offset1"], "101");
    EXPECT_EQ(object["runs"][0]["size1"], "279");
}

// The block the scan names is one the import takes whole: both its pairs.
TEST_F(ScanCommand, TheBlockItNamesImports) {
    // --offset1 and --size1 are the values the scan prints for pairs 1 to 2. The dry run leaves
    // t.dat as it is.
    const CommandRun run = RunArgs({"--file1", folder_.FieldText("s.bin"), "--file2", folder_.FieldText("t.dat"),
                                    "--offset1", "101", "--size1", "279", "--offset2", "2001", "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("pointer pairs: 2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("the block, File1 positions 101 to 218 (hex editor offsets 100 to 217)"), std::string::npos)
        << run.out;
}

// The block at 701 with size1 279 ends at 818 and holds just the lone occurrence at 801 to 804.
// Counted from 0 in the block, its last byte is 0x804 - 0x701 = 259. Read as 00 89 0C FD, the
// identifier matches one byte earlier and ends at 258.
TEST_F(ScanCommand, RefusalsNameTheCause) {
    folder_.Write("empty.dat", {});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    const std::string source = folder_.FieldText("s.bin");
    const std::string target = folder_.FieldText("t.dat");
    const std::vector<std::string> import{"--file1", source, "--file2", target, "--offset2", "2001"};
    // Works on a copy, so cases do not add up. With nothing added, the block's position and size
    // are the defaults, which lie far past the end of this small source.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = import;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Case cases[] = {
        {{"--scan", "--file1", source, "--ident1", "890cfded"}, 1, "upper case"},
        {{"--scan", "--file1", source, "--ident1", "0x890CFDED"}, 1, "hex fields take no 0x"},
        {{"--scan", "--file1", folder_.FieldText("empty.dat")},
         1,
         "File1 \"" + folder_.FieldText("empty.dat") + "\": Empty file"},
        {{"--scan", "--file1", folder_.FieldText("none.dat")}, 1, "file not found"},
        {with({}), 1, "Offset1: the block (File1 positions hex 10A4BC48 to 10A4D8D0) lies past the end of File1"},
        {with({"--offset1", "101", "--size1", "279", "--ident1", "890cfded"}), 1,
         "ident1: \"890cfded\" occurs 0 times in the block (File1 positions hex 101 to 218), so it holds no pointer "
         "pair (its last two characters are compared as two upper-case hex digits"},
        {with({"--offset1", "701", "--size1", "279"}), 1,
         "ident1: occurs 1 time in the block (ending at block bytes 259), but no two in a row are 8 bytes apart"},
        {with({"--offset1", "0x101"}), 1, "Offset1: \"0x101\" is no position in a file: hex fields take no 0x"},
        // 0x890CFDED reads as the bytes 00 89 0C FD, found once in this block.
        {with({"--offset1", "701", "--size1", "279", "--ident1", "0x890CFDED"}), 1,
         "ident1: occurs 1 time in the block (ending at block bytes 258), but no two in a row are 8 bytes apart, so "
         "it holds no pointer pair; ident1 (hex fields take no 0x"},
        {{"--file1", source, "--file2", folder_.FieldText("empty.dat"), "--offset1", "101", "--size1", "279"},
         1,
         "pellux-import: File2 \"" + folder_.FieldText("empty.dat") + "\": Empty file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const CommandRun run = RunArgs(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // A refusal is one line on standard error, however many causes and hints it names.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // The stored length's one non-zero byte is still there, so no refused import has updated it.
    EXPECT_EQ(folder_.Read("t.dat")[9], 0x10);
}

}  // namespace
}  // namespace pellux::test
