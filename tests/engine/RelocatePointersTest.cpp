// Pointer relocation on the worked example and its edges, and the
// little-endian form every 32-bit field uses.
#include "engine/LittleEndian.h"
#include "engine/block/RelocatePointers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace pellux {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Puts the entries in list order, raising Count with each. Nothing here compares the list with
// MatchTable::Capacity, so a caller must keep it short enough.
MatchTable TableOf(std::initializer_list<std::size_t> entries) {
    MatchTable table;
    for (const std::size_t e : entries) {
        table.Entries[table.Count++] = e;
    }
    return table;
}

// The block must hold at least at + 4 bytes: neither subspan nor first is required to check the
// bounds.
void PutField(Bytes& block, std::size_t at, std::int32_t value) {
    WriteInt32LE(std::span(block).subspan(at).first<4>(), value);
}

std::int32_t FieldAt(const Bytes& block, std::size_t at) {
    return ReadInt32LE(std::span(block).subspan(at).first<4>());
}

TEST(LittleEndian, LeastSignificantByteFirstAndSigned) {
    const Bytes stored{0x00, 0x10, 0xA0, 0x02};
    // The bytes read backwards give 0x02A01000, which is 33,554,432 + 10,485,760 + 4,096 =
    // 44,044,288.
    EXPECT_EQ(ReadInt32LE(std::span(stored).first<4>()), 44'044'288);
    EXPECT_EQ(ReadInt32LE(std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}), -1);
    // The smallest 32-bit value is written as a difference because 2147483648 does not fit in an
    // int and so cannot simply be negated as one.
    EXPECT_EQ(ReadInt32LE(std::array<std::uint8_t, 4>{0x00, 0x00, 0x00, 0x80}), -2147483647 - 1);
    EXPECT_EQ(Int32LEBytes(0x01A2B3C4), (std::array<std::uint8_t, 4>{0xC4, 0xB3, 0xA2, 0x01}));
    EXPECT_EQ(Int32LEBytes(-2), (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
}

// The seven-entry table: fields at 57, 117 and 247 hold 10A60000, 10A61A80, 10A64000.
struct WorkedExample {
    std::int32_t storedLength;
    // The bytes expected at 57, 117 and 247, in that order.
    std::array<Bytes, 3> fieldsAfter;
    // The stored length plus the delta, as bytes: 0x01A2B3C4 + 0x4000 = 0x01A2F3C4, stored as C4
    // F3 A2 01.
    std::array<std::uint8_t, 4> newLength;
};

// Of the seven entries, (40,48), (100,108) and (230,238) are neighbours eight apart. Each pair's
// field lies 9 past its second entry, hence 57, 117 and 247. Entry 200 is 92 from one neighbour
// and 30 from the other, so it belongs to no pair.
TEST(RelocatePointers, WorkedExampleWithBothStoredLengths) {
    const WorkedExample examples[] = {
        {0x01A2B3C4,
         {Bytes{0xC4, 0xB3, 0xA2, 0x01}, Bytes{0x44, 0xCE, 0xA2, 0x01}, Bytes{0xC4, 0xF3, 0xA2, 0x01}},
         {0xC4, 0xF3, 0xA2, 0x01}},
        {0x00F00000,
         {Bytes{0x00, 0x00, 0xF0, 0x00}, Bytes{0x80, 0x1A, 0xF0, 0x00}, Bytes{0x00, 0x40, 0xF0, 0x00}},
         {0x00, 0x40, 0xF0, 0x00}},
    };
    const std::size_t fields[] = {57, 117, 247};
    for (const WorkedExample& example : examples) {
        SCOPED_TRACE(example.storedLength);
        // The 0x55 filler makes a stray write outside the three fields show up when the whole
        // block is compared.
        Bytes block(260, 0x55);
        PutField(block, 57, 0x10A60000);
        PutField(block, 117, 0x10A61A80);
        PutField(block, 247, 0x10A64000);
        // Copied once the old pointers are in place, so that only the twelve field bytes are then
        // changed to their new values.
        Bytes expected = block;
        for (std::size_t k = 0; k < 3; ++k) {
            std::copy(example.fieldsAfter[k].begin(), example.fieldsAfter[k].end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(fields[k]));
        }
        const Relocation r = RelocatePointers(block, TableOf({40, 48, 100, 108, 200, 230, 238}), example.storedLength);
        EXPECT_EQ(r.Stop, RelocationStop::None);
        EXPECT_EQ(r.FirstPointer, 279'314'432);
        // The last pointer minus the first: 0x10A64000 - 0x10A60000 = 0x4000.
        EXPECT_EQ(r.RelocationDelta, 16'384);
        EXPECT_EQ(r.NewLengthBytes, example.newLength);
        EXPECT_EQ(block, expected);
        // An ASSERT, because the lines below index into Pointers and must not run if it is too
        // short.
        ASSERT_EQ(r.Pointers.size(), 3U);
        EXPECT_EQ(r.Pointers[1].FieldIndex, 117U);
        EXPECT_EQ(r.Pointers[1].OldValue, 0x10A61A80);
        // The second pointer lies 0x1A80 = 6,784 past the first, and keeps that distance from the
        // stored length.
        EXPECT_EQ(r.Pointers[1].NewValue, example.storedLength + 6'784);
    }
}

struct Chain {
    const char* name;
    std::vector<std::int32_t> values;  // pointer fields of pairs with entries 40,48 / 56(,64,...)
    std::int32_t storedLength;
    std::vector<std::int32_t> written;
    // The last value minus the first, negative when the chain falls: 0x00301000 - 0x00302000 =
    // -4096.
    std::int64_t delta;
};

// Pairs at entries (40,48), (48,56), (56,64)...: fields at 57, 65, 73...
TEST(RelocatePointers, EachFieldHoldsStoredLengthPlusItsValueMinusTheFirst) {
    // The distance from the first field is what is kept. With 5000, 0, 7000 and a stored length of
    // 100000, the fields become 100000, then 100000 + 0 - 5000 = 95000, then 100000 + 7000 - 5000
    // = 102000. The delta looks at the ends alone: 7000 - 5000 = 2000.
    const Chain chains[] = {
        {"single pair", {0x00302000}, 0x01A2B3C4, {0x01A2B3C4}, 0},
        {"falling", {0x00302000, 0x00301000}, 0x01A2B3C4, {0x01A2B3C4, 0x01A2A3C4}, -4096},
        {"negative then positive", {-1, 1}, 1000, {1000, 1002}, 2},
        {"a zero field is a value like any other", {5000, 0, 7000}, 100000, {100000, 95000, 102000}, 2000},
        {"a first field of zero", {0, 300, 600}, 100, {100, 400, 700}, 600},
        {"32768 to 65535 read as themselves", {0x9000, 0xA000}, 100, {100, 100 + 0x1000}, 0x1000},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.name);
        // For n values the last field ends just before index 53 + 8n, so the block has room to
        // spare and no case stops at its end.
        Bytes block(80 + 8 * c.values.size(), 0x55);
        // One entry more than there are values: each value adds an entry eight further on, which
        // closes one pair and, unless it is the last, opens the next.
        MatchTable table = TableOf({40});
        for (std::size_t k = 0; k < c.values.size(); ++k) {
            table.Entries[table.Count++] = 48 + 8 * k;
            // 9 past the pair's second entry: 48 + 8k + 9 = 57 + 8k.
            PutField(block, 57 + 8 * k, c.values[k]);
        }
        const Relocation r = RelocatePointers(block, table, c.storedLength);
        EXPECT_EQ(r.Stop, RelocationStop::None);
        EXPECT_EQ(r.FirstPointer, c.values.front());
        EXPECT_EQ(r.RelocationDelta, c.delta);
        for (std::size_t k = 0; k < c.written.size(); ++k) {
            EXPECT_EQ(FieldAt(block, 57 + 8 * k), c.written[k]) << "field " << k;
        }
        EXPECT_EQ(ReadInt32LE(r.NewLengthBytes), c.storedLength + c.delta);
    }
}

TEST(RelocatePointers, OnlyAdjacentEntriesEightApartFormPairs) {
    // All four tables run on this one block, so the single comparison after the loop covers the
    // lot.
    Bytes block(80, 0x55);
    const Bytes before = block;
    // In 40, 44, 48 the outer two are eight apart but not neighbours; in 40, 47, 56 the steps are
    // 7 and 9. Neither makes a pair.
    for (const MatchTable& table : {TableOf({}), TableOf({40}), TableOf({40, 44, 48}), TableOf({40, 47, 56})}) {
        const Relocation r = RelocatePointers(block, table, 0x01A2B3C4);
        EXPECT_FALSE(r.FirstPointer);
        EXPECT_EQ(r.RelocationDelta, 0);
        // With no pair the delta is 0, so the new length is the stored length unchanged.
        EXPECT_EQ(r.NewLengthBytes, Int32LEBytes(0x01A2B3C4));
        EXPECT_EQ(r.Stop, RelocationStop::None);
    }
    EXPECT_EQ(block, before);
}

// Guards the upper end of the pair search: the only pair uses the last two slots, so a loop that
// ends one entry early would find no pointer at all.
TEST(RelocatePointers, AFullTableEndsWithEntries499And500) {
    MatchTable table;
    for (std::size_t k = 0; k < MatchTable::Capacity; ++k) {
        table.Entries[table.Count++] = 3 + 100 * k;  // no pair...
    }
    table.Entries[500] = table.Entries[499] + 8;  // ...but the last two
    // Entry 500 is 49,903 + 8 = 49,911, so the field takes 49,920 to 49,923, the last four bytes
    // of a block of 49,924.
    Bytes block(table.Entries[500] + 13, 0x55);
    PutField(block, table.Entries[500] + 9, 777);
    const Relocation r = RelocatePointers(block, table, 5000);
    EXPECT_EQ(r.FirstPointer, 777);
    // A lone pointer is the first one, so it is replaced by the stored length itself.
    EXPECT_EQ(FieldAt(block, table.Entries[500] + 9), 5000);
}

TEST(RelocatePointers, StopsAtAFieldPastTheBlockEnd) {
    Bytes block(60, 0x55);  // the field of pair (40,48) would be 57..60; index 60 is past the end
    const Bytes before = block;
    const Relocation r = RelocatePointers(block, TableOf({40, 48}), 100);
    EXPECT_EQ(r.Stop, RelocationStop::FieldPastBlockEnd);
    // The entry reported is the second of the pair, not the index 57 where its field begins.
    EXPECT_EQ(r.StopEntry, 48U);
    // A field that fits only in part is not written in part: the three bytes that do exist stay as
    // they were.
    EXPECT_EQ(block, before);

    Bytes exact(61, 0x55);  // 57..60 fits
    EXPECT_EQ(RelocatePointers(exact, TableOf({40, 48}), 100).Stop, RelocationStop::None);
}

TEST(RelocatePointers, StopsAtAValueThatIsNoTargetPosition) {
    struct Case {
        std::int32_t first, second, storedLength;
        RelocationStop stop;
    };
    // A new value must lie from 1 to 2147483647. The cases stand on both sides of each limit: 500
    // + 500 - 1000 = 0 is refused, while 500 + 501 - 1000 = 1 is accepted.
    const Case cases[] = {
        {1000, 1000 + 2, 2147483646, RelocationStop::PositionOutOfRange},  // 2147483648
        {1000, 1000 + 1, 2147483646, RelocationStop::None},                // 2147483647
        {1000, 500, 500, RelocationStop::PositionOutOfRange},              // 0
        {1000, 501, 500, RelocationStop::None},                            // 1
        {1000, 2000, -5, RelocationStop::PositionOutOfRange},              // the first field itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << ", " << c.second << " at " << c.storedLength);
        // The fields at 57 and 65 end at index 68, well within the block, so the position is the
        // only thing that can stop the run.
        Bytes block(80, 0x55);
        PutField(block, 57, c.first);
        PutField(block, 65, c.second);
        EXPECT_EQ(RelocatePointers(block, TableOf({40, 48, 56}), c.storedLength).Stop, c.stop);
    }
}

}  // namespace
}  // namespace pellux
