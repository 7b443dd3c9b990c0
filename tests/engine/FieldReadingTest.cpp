// The readings of the field texts: hex, Size1, Size2, the identifier pairs,
// and which texts an ImportJob refuses.
#include "engine/fields/DecimalReading.h"
#include "engine/fields/HexReading.h"
#include "engine/fields/ImportJob.h"

#include <gtest/gtest.h>

#include <utility>

namespace pellux {
namespace {

TEST(HexReading, ReadsByTheOneRule) {
    // Digits are counted apart from the value, which lets a caller tell an empty text from a real
    // 0, and a text that is too long from one that fits.
    struct Case {
        const char* text;
        std::int32_t value;
        std::size_t digits;
    };
    // Spaces, tabs and line feeds are skipped, while any other character that is no hex digit ends
    // the reading, a carriage return included. The value takes the first eight digits as a signed
    // 32-bit number, so FFFFFFFF is -1; later digits only raise the count. That is why 123456789
    // gives 0x12345678 with 9 digits, and 0000000001 gives 0 with 10.
    const Case cases[] = {
        {"10A4BC48", 0x10A4BC48, 8},
        {"10a4bc48", 0x10A4BC48, 8},
        {"10A4 BC48", 0x10A4BC48, 8},
        {" 1\t0A\n4BC48 ", 0x10A4BC48, 8},
        {"294F484", 0x294F484, 7},
        {"1G", 1, 1},
        {"1G2", 1, 1},
        {"", 0, 0},
        {"   ", 0, 0},
        {"0x10", 0, 1},
        {"&H10", 0, 0},
        {"FFFFFFFF", -1, 8},
        {"80000000", -2147483647 - 1, 8},
        {"7FFFFFFF", 2147483647, 8},
        {"123456789", 0x12345678, 9},
        {"0000000001", 0, 10},
        {"-5", 0, 0},
        {"1\r2", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HexReading reading = ReadHex(c.text);
        EXPECT_EQ(reading.Value, c.value);
        EXPECT_EQ(reading.DigitCount, c.digits);
    }
}

// The prefix reads as the digit 0, as it always has; refusals point it out.
TEST(HexReading, TellsARadixPrefix) {
    // Blanks may stand before and inside the prefix, and no digit needs to follow it. The x must
    // come right after a single leading 0: 00x1 has none.
    const std::pair<const char*, bool> cases[] = {
        {"0x10A4BC48", true}, {"0X1", true}, {" 0 x1", true}, {"0x", true},    {"10A4BC48", false},
        {"0", false},         {"", false},   {"x0", false},   {"00x1", false},
    };
    for (const auto& [text, prefixed] : cases) {
        EXPECT_EQ(StartsWithHexPrefix(text), prefixed) << text;
    }
}

TEST(Size1Reading, TakesPlainDecimalDigitsOnly) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Blanks and tabs are taken at the ends but not between digits, and a line feed is refused
    // even at the end. Leading zeros do not count towards the limit, which is 2147483646, one
    // below the largest 32-bit value.
    const Case cases[] = {
        {"7304", 7304},
        {"0", 0},
        {"007304", 7304},
        {" 7304", 7304},
        {"7304\t ", 7304},
        {"\t 12 \t", 12},
        {"2147483646", 2147483646},
        {"000000000000002147483646", 2147483646},
        {"2147483647", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"7304\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares optionals, so a refused text cannot pass for one that reads as 0.
        EXPECT_EQ(ReadSize1(c.text), c.value);
    }
}

TEST(Size2Text, IsTheLeadingNumberInShortForm) {
    struct Case {
        const char* text;
        const char* normalised;
    };
    // No text is refused here: one without a leading number becomes 0. Blanks are dropped even
    // between digits, an exponent without digits is ignored, and the first character that cannot
    // continue the number ends it, so 1.5e1x is 15. A value too large for a double becomes the
    // largest double, and one too small becomes 0.
    const Case cases[] = {
        {"8860", "8860"},
        {"12abc", "12"},
        {"", "0"},
        {"abc", "0"},
        {" 88 60 ", "8860"},
        {"\t1\n2", "12"},
        {"008860", "8860"},
        {"-12", "-12"},
        {"+12", "12"},
        {"-0", "0"},
        {"1.5", "1.5"},
        {"1.50", "1.5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"2e3", "2000"},
        {"2E+3", "2000"},
        {"2e", "2"},
        {"2e-", "2"},
        {"1.5e1x", "15"},
        {"1,5", "1"},
        {".", "0"},
        {"-", "0"},
        {"1e999", "1.7976931348623157e+308"},
        {"1e-999", "0"},
        {"0x1F", "0"},
        {"8860.0", "8860"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NormaliseSize2(c.text), c.normalised);
    }
}

// The first eight characters count and the rest are ignored. A short text leaves the later pairs
// short or empty instead of failing, as 890CF does with F and an empty pair.
TEST(IdentifierPairs, SplitIntoFourPairsOfCharacters) {
    EXPECT_EQ(SplitIdentifier("890CFDED"), (IdentifierPairs{"89", "0C", "FD", "ED"}));
    EXPECT_EQ(SplitIdentifier("890CFDED77"), (IdentifierPairs{"89", "0C", "FD", "ED"}));
    EXPECT_EQ(SplitIdentifier("890CF"), (IdentifierPairs{"89", "0C", "F", ""}));
    EXPECT_EQ(SplitIdentifier(""), (IdentifierPairs{"", "", "", ""}));
}

// Filled by position, so the order must match the members of ImportFields: two files, Offset1,
// Size1, Offset2, Size2, then the two identifiers. These values are accepted as they stand, so a
// test can change one field and know that the outcome comes from it.
ImportFields DefaultFields() {
    return {"a", "b", "10A4BC48", "7304", "294F484", "8860", "890CFDED", "D40448E6"};
}

TEST(ImportJobReading, ReadsTheDefaults) {
    const auto read = ReadImportJob(DefaultFields());
    ASSERT_TRUE(std::holds_alternative<ImportJob>(read));
    const ImportJob& job = std::get<ImportJob>(read);
    // 279'231'560 is 0x10A4BC48 and, below, 43'316'356 is 0x294F484, written in decimal to check
    // the hex reading independently.
    EXPECT_EQ(job.Offset1, 279'231'560);
    EXPECT_EQ(job.Size1, 7304);
    EXPECT_EQ(job.Offset2, 43'316'356);
    EXPECT_EQ(job.File1, std::filesystem::path("a"));
    EXPECT_EQ(job.ident2, (IdentifierPairs{"D4", "04", "48", "E6"}));
}

TEST(ImportJobReading, RefusesUnusableFieldsNamingThem) {
    struct Case {
        // A pointer to the member to spoil, so that one loop can cover different fields.
        std::string ImportFields::*field;
        const char* text;
        const char* named;
    };
    // An offset must come out above 0 from at most eight digits. 80000000 and FFFFFFFF have eight
    // but read as negative, 0x10 reads as 0, and 10A4BC480 has nine digits although its first
    // eight would do.
    const Case cases[] = {
        {&ImportFields::Offset1, "", "Offset1"},
        {&ImportFields::Offset1, "0", "Offset1"},
        {&ImportFields::Offset1, "0x10", "Offset1"},
        {&ImportFields::Offset1, "80000000", "Offset1"},
        {&ImportFields::Offset1, "FFFFFFFF", "Offset1"},
        {&ImportFields::Offset1, "10A4BC480", "Offset1"},
        {&ImportFields::Offset2, "", "Offset2"},
        {&ImportFields::Offset2, "123456789", "Offset2"},
        {&ImportFields::Size1, "", "Size1"},
        {&ImportFields::Size1, "-1", "Size1"},
        {&ImportFields::Size1, "7304.0", "Size1"},
        {&ImportFields::Size1, "2147483647", "Size1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.named) + " = \"" + c.text + "\"");
        ImportFields fields = DefaultFields();
        fields.*c.field = c.text;
        const auto read = ReadImportJob(fields);
        // Must be an ASSERT: std::get below throws if the variant holds a job.
        ASSERT_TRUE(std::holds_alternative<ImportError>(read));
        const ImportError& error = std::get<ImportError>(read);
        EXPECT_EQ(error.Kind, ImportErrorKind::InvalidField);
        EXPECT_TRUE(error.Message.starts_with(c.named)) << error.Message;
    }
}

TEST(ImportJobReading, TakesOffsetsUpToEightDigitsAndBlanks) {
    ImportFields fields = DefaultFields();
    fields.Offset1 = "10a4 bc48";
    fields.Offset2 = "1G";
    // Size1 may be 0, unlike the offsets.
    fields.Size1 = " 0 ";
    const auto read = ReadImportJob(fields);
    ASSERT_TRUE(std::holds_alternative<ImportJob>(read));
    EXPECT_EQ(std::get<ImportJob>(read).Offset1, 0x10A4BC48);
    EXPECT_EQ(std::get<ImportJob>(read).Offset2, 1);
    EXPECT_EQ(std::get<ImportJob>(read).Size1, 0);
}

}  // namespace
}  // namespace pellux
