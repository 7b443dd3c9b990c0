// The identifier scan: what counts as an occurrence, what it is replaced
// with, and what the table records.
#include "engine/block/RewriteIdentifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellux {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One scan: `block` is searched for ident1, each occurrence is overwritten with ident2, and the
// result must equal `after`.
struct Case {
    const char* name;
    Bytes block;  // Size1 is its last index
    const char* ident1;
    const char* ident2;
    Bytes after;
    // The index of each occurrence's last byte, in scan order: one lying at 1 to 4 is recorded as
    // 4.
    std::vector<std::size_t> entries;
};

TEST(RewriteIdentifier, WorkedExamplesAndEdges) {
    // The scan sees its own replacements. With five bytes 0x11 at 3 to 7, the occurrence ending at
    // 6 is overwritten first, so the bytes at 4 to 7 are then 22 22 22 11 and no second one is
    // found. Pairs 1 to 3 match by value, whatever their case or spacing, but pair 4 must be two
    // upper-case digits: "0C" finds the byte 0x0C, while "ed" and a lone "E" find nothing. In
    // ident2 an unreadable or absent pair writes 0.
    const Case cases[] = {
        {"two occurrences 8 apart",
         {0x00, 0x89, 0x0C, 0xFD, 0xED, 0x89, 0x0C, 0xFD, 0xED, 0x00},
         "890CFDED",
         "D40448E6",
         {0x00, 0xD4, 0x04, 0x48, 0xE6, 0xD4, 0x04, 0x48, 0xE6, 0x00},
         {4, 8}},
        {"overlapping identifier",
         {0x00, 0x00, 0x00, 0x11, 0x11, 0x11, 0x11, 0x11, 0x00},
         "11111111",
         "22222222",
         {0x00, 0x00, 0x00, 0x22, 0x22, 0x22, 0x22, 0x11, 0x00},
         {6}},
        {"none", {1, 2, 3, 4, 5, 6}, "890CFDED", "D40448E6", {1, 2, 3, 4, 5, 6}, {}},
        {"ending at Size1 - 1",
         {0x89, 0x0C, 0xFD, 0xED, 0x00},
         "890CFDED",
         "D40448E6",
         {0xD4, 0x04, 0x48, 0xE6, 0x00},
         {3}},
        {"ending at Size1 is not examined",
         {0x00, 0x89, 0x0C, 0xFD, 0xED},
         "890CFDED",
         "D40448E6",
         {0x00, 0x89, 0x0C, 0xFD, 0xED},
         {}},
        {"equal identifiers still recorded",
         {0x89, 0x0C, 0xFD, 0xED, 0x00},
         "890CFDED",
         "890CFDED",
         {0x89, 0x0C, 0xFD, 0xED, 0x00},
         {3}},
        {"last byte below 0x10",
         {0x01, 0x02, 0x03, 0x0C, 0x00},
         "0102030C",
         "AABBCCDD",
         {0xAA, 0xBB, 0xCC, 0xDD, 0x00},
         {3}},
        {"pair 4 in lower case finds nothing",
         {0x89, 0x0C, 0xFD, 0xED, 0x00},
         "890CFDed",
         "D40448E6",
         {0x89, 0x0C, 0xFD, 0xED, 0x00},
         {}},
        {"pair 4 of one digit finds nothing",
         {0x00, 0x00, 0x00, 0x0E, 0x00},
         "000000E",
         "11111111",
         {0x00, 0x00, 0x00, 0x0E, 0x00},
         {}},
        {"empty ident1 finds nothing",
         {0x00, 0x00, 0x00, 0x00, 0x00},
         "",
         "11111111",
         {0x00, 0x00, 0x00, 0x00, 0x00},
         {}},
        {"pairs 1 to 3 by value",
         {0x00, 0x0C, 0x0C, 0xED, 0x00},
         "0 0c0CED",
         "D40448E6",
         {0xD4, 0x04, 0x48, 0xE6, 0x00},
         {3}},
        {"unreadable pairs read 0",
         {0x00, 0x00, 0x00, 0xED, 0x00},
         "ZZZZZZED",
         "ZZ4",
         {0x00, 0x04, 0x00, 0x00, 0x00},
         {3}},
        {"short ident2 writes 0",
         {0x89, 0x0C, 0xFD, 0xED, 0x00},
         "890CFDED",
         "D4",
         {0xD4, 0x00, 0x00, 0x00, 0x00},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since the scan rewrites the block in place and the cases are const.
        Bytes block = c.block;
        // Size1 is the block's last index, and the scan stops short of it: an occurrence has to
        // end at Size1 - 1 or earlier to count.
        const MatchTable table = RewriteIdentifier(block, SplitIdentifier(c.ident1), SplitIdentifier(c.ident2),
                                                   static_cast<std::int32_t>(block.size() - 1));
        EXPECT_EQ(block, c.after);
        // The counts must agree before the entries are compared, because std::equal reads as many
        // table entries as the case lists.
        ASSERT_EQ(table.Count, c.entries.size());
        EXPECT_TRUE(std::equal(c.entries.begin(), c.entries.end(), table.Entries.begin()));
        EXPECT_FALSE(table.Overflowed);
    }
}

TEST(RewriteIdentifier, NoOccurrenceEndsBeforeIndexThree) {
    // Pair 4 "ED" matches the bytes at 0 to 2; the pairs before them would lie
    // before the block. Only the occurrence ending at 3 counts.
    Bytes block{0xED, 0xED, 0xED, 0xED, 0x00};
    // Size1 of 4 leaves 3 as the last index that can end an occurrence, and 3 is also the first
    // with three bytes before it.
    const MatchTable table = RewriteIdentifier(block, SplitIdentifier("EDEDEDED"), SplitIdentifier("01020304"), 4);
    ASSERT_EQ(table.Count, 1U);
    EXPECT_EQ(table.Entries[0], 3U);
    EXPECT_EQ(block, (Bytes{0x01, 0x02, 0x03, 0x04, 0x00}));
}

TEST(RewriteIdentifier, Size1OfZeroScansNothing) {
    // Index 0 is the last index here, so there is none below Size1 to examine, although the byte
    // matches pair 4.
    Bytes block{0xED};
    EXPECT_EQ(RewriteIdentifier(block, SplitIdentifier("000000ED"), SplitIdentifier("11111111"), 0).Count, 0U);
}

TEST(RewriteIdentifier, HoldsFiveHundredOneAndFlagsTheNext) {
    const auto blockWith = [](std::size_t occurrences) {
        // The extra zero byte at the end makes Size1 equal to 4 * occurrences, so that the last
        // occurrence, ending one before it, is still found.
        Bytes block(occurrences * 4 + 1, 0);
        for (std::size_t k = 0; k < occurrences; ++k) {
            block[4 * k] = 0x89;
            block[4 * k + 1] = 0x0C;
            block[4 * k + 2] = 0xFD;
            block[4 * k + 3] = 0xED;
        }
        return block;
    };
    Bytes full = blockWith(501);
    const MatchTable table = RewriteIdentifier(full, SplitIdentifier("890CFDED"), SplitIdentifier("D40448E6"),
                                               static_cast<std::int32_t>(full.size() - 1));
    EXPECT_EQ(table.Count, 501U);
    EXPECT_FALSE(table.Overflowed);
    // Occurrence k ends at 4k + 3, so the last slot, with k = 500, holds 2003.
    EXPECT_EQ(table.Entries[500], 2003U);

    Bytes over = blockWith(502);
    const MatchTable overflowed = RewriteIdentifier(over, SplitIdentifier("890CFDED"), SplitIdentifier("D40448E6"),
                                                    static_cast<std::int32_t>(over.size() - 1));
    // The 502nd occurrence gets no slot and Count stays at 501, so a full table and one that ran
    // over differ only in the flag.
    EXPECT_EQ(overflowed.Count, 501U);
    EXPECT_TRUE(overflowed.Overflowed);
}

}  // namespace
}  // namespace pellux
