/*
 * Drives the nine text operations of clsConvert from tables. Each operation is wrapped with its
 * name in one common call form, so a row can pair it with an input and the text, failure kind or
 * positions expected. FailureOf turns exceptions into plain values for those rows. A converter
 * remembers how far its last walk came, so the table tests build a new one for each row, and the
 * position test first brings it to a known place. The last tests cover the message function given
 * to the constructor, which Error_ calls and the operations do not.
 */
#include "util/clsConvert.h"

#include "tests/util/TextHelpers.h"
#include "util/ConvertError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellux {
namespace {

using test::AllCodes;
using test::Codes;

using Operation = std::function<std::string(clsConvert&, std::string)>;

// The converter is passed in by reference rather than owned, so a test can run several operations
// on one object and read its positions afterwards.
struct NamedOperation {
    const char* name;
    Operation run;
};

// The lambdas give the member functions one signature. The text arrives by value and is moved on,
// so the caller's string stays unchanged for later checks.
const NamedOperation StrToBin{"StrToBin", [](clsConvert& c, std::string s) {
                                  return c.StrToBin(std::move(s));
                              }};
const NamedOperation StrRev{"StrRev", [](clsConvert& c, std::string s) {
                                return c.StrRev(std::move(s));
                            }};
const NamedOperation StrToHex{"StrToHex", [](clsConvert& c, std::string s) {
                                  return c.StrToHex(std::move(s));
                              }};
const NamedOperation StrToAsc{"StrToAsc", [](clsConvert& c, std::string s) {
                                  return c.StrToAsc(std::move(s));
                              }};
const NamedOperation StrToOct{"StrToOct", [](clsConvert& c, std::string s) {
                                  return c.StrToOct(std::move(s));
                              }};
const NamedOperation HexToStr{"HexToStr", [](clsConvert& c, std::string s) {
                                  return c.HexToStr(std::move(s));
                              }};
const NamedOperation BinToHex{"BinToHex", [](clsConvert& c, std::string s) {
                                  return c.BinToHex(std::move(s));
                              }};
const NamedOperation AscToStr{"AscToStr", [](clsConvert& c, std::string s) {
                                  return c.AscToStr(std::move(s));
                              }};
const NamedOperation BinToStr{"BinToStr", [](clsConvert& c, std::string s) {
                                  return c.BinToStr(std::move(s));
                              }};

// This list copies the objects above, and objects in one source file are initialised in the order
// of their definitions, so it has to stay below them. A new operation must be added here to be
// covered by the empty-text test and the message test.
const std::vector<NamedOperation> AllOperations{StrToBin, StrRev,   StrToHex, StrToAsc, StrToOct,
                                                HexToStr, BinToHex, AscToStr, BinToStr};

struct ConversionCase {
    NamedOperation operation;
    std::string input;
    std::string expected;
};

// Only the first 40 characters are shown, since some inputs hold 100,000; the size tells such rows
// apart.
std::string Describe(const NamedOperation& operation, const std::string& input) {
    return std::string(operation.name) + " of a text of " + std::to_string(input.size()) + " characters: \"" +
           input.substr(0, 40) + "\"";
}

TEST(clsConvertTest, ConvertsTheExamplesAndEdgeCases) {
    // Octal is the one rendering without a fixed width: a zero goes in front of codes below 64, so
    // 7 gives 07, 8 gives 010 and 64 gives 100. Codes 7, 64 and 0 therefore join to 0710000. The
    // readers need whole groups, two characters for HexToStr, three for AscToStr and eight for the
    // binary ones, and answer any other length with an empty text instead of a failure. In binary
    // input the digits 2 to 9 count as 0, so 01201001 reads like 01001001 and gives 49.
    const std::vector<ConversionCase> cases{
        {StrToBin, "A", "01000001"},
        {StrToBin, "Hi", "0100100001101001"},
        {StrToBin, Codes({0}), "00000000"},
        {StrToBin, Codes({255}), "11111111"},
        {StrToBin, Codes({1, 128}), "0000000110000000"},

        {StrRev, "abc", "cba"},
        {StrRev, "a", "a"},
        {StrRev, Codes({0, 'a', 255}), Codes({255, 'a', 0})},

        {StrToHex, "Hello", "48656C6C6F"},
        {StrToHex, Codes({10}), "0A"},
        {StrToHex, Codes({0}), "00"},
        {StrToHex, Codes({255}), "FF"},
        {StrToHex, Codes({171, 205}), "ABCD"},

        {StrToAsc, "Hi", "072105"},
        {StrToAsc, "d", "100"},
        {StrToAsc, Codes({7}), "007"},
        {StrToAsc, Codes({0}), "000"},
        {StrToAsc, Codes({255}), "255"},

        {StrToOct, "A", "101"},
        {StrToOct, "0", "060"},
        {StrToOct, "Hi", "110151"},
        {StrToOct, Codes({7}), "07"},
        {StrToOct, Codes({0}), "00"},
        {StrToOct, Codes({8}), "010"},
        {StrToOct, Codes({63}), "077"},
        {StrToOct, Codes({64}), "100"},
        {StrToOct, Codes({255}), "377"},
        {StrToOct, Codes({7, 64, 0}), "0710000"},

        {HexToStr, "4869", "Hi"},
        {HexToStr, "6869", "hi"},
        {HexToStr, "414", ""},
        {HexToStr, "ff", Codes({255})},
        {HexToStr, "Ff", Codes({255})},
        {HexToStr, "00", Codes({0})},
        {HexToStr, "0a0B", Codes({10, 11})},

        {BinToHex, "01001000", "48"},
        {BinToHex, "0100100001101001", "4869"},
        {BinToHex, "11111111", "FF"},
        {BinToHex, "01201001", "49"},
        {BinToHex, "00000000", "00"},
        {BinToHex, "0000000", ""},
        {BinToHex, "000000000", ""},
        {BinToHex, "23456789", "00"},
        {BinToHex, "10101010", "AA"},

        {AscToStr, "072105", "Hi"},
        {AscToStr, "065066067", "ABC"},
        {AscToStr, "65", ""},
        {AscToStr, "0650", ""},
        {AscToStr, "255", Codes({255})},
        {AscToStr, "000", Codes({0})},

        {BinToStr, "0100100001101001", "Hi"},
        {BinToStr, "010010000", ""},
        {BinToStr, "0100100", ""},
        {BinToStr, "0000000011111111", Codes({0, 255})},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(Describe(c.operation, c.input));
        // A new converter for each row keeps one row's positions out of the next.
        clsConvert convert;
        EXPECT_EQ(c.operation.run(convert, c.input), c.expected);
    }
}

TEST(clsConvertTest, EmptyTextGivesEmptyTextFromEveryOperation) {
    // An empty input is no failure for any of them, including the readers that work on groups.
    for (const NamedOperation& operation : AllOperations) {
        SCOPED_TRACE(operation.name);
        clsConvert convert;
        EXPECT_EQ(operation.run(convert, ""), "");
    }
}

TEST(clsConvertTest, DigitTextsReadBackToTheFirstText) {
    struct RoundTrip {
        NamedOperation render;
        NamedOperation readBack;
    };
    // StrToOct has no partner here, as no operation among the nine reads octal digits back.
    const std::vector<RoundTrip> roundTrips{{StrToHex, HexToStr}, {StrToAsc, AscToStr}, {StrToBin, BinToStr}};
    // The texts with code 0 show that neither direction stops at a NUL, and the doubled one makes
    // the walk go past 256 characters.
    const std::vector<std::string> texts{"", "Hello, world", AllCodes(), AllCodes() + AllCodes(), Codes({0, 0, 0})};
    for (const RoundTrip& trip : roundTrips) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(Describe(trip.render, text));
            clsConvert convert;
            // Both directions run on the same converter, so the second must not depend on
            // positions left by the first.
            EXPECT_EQ(trip.readBack.run(convert, trip.render.run(convert, text)), text);
        }
    }
}

TEST(clsConvertTest, RoundTripsHoldUpToTheLongestDigitTextThatFits) {
    // The digit text is what has to stay within 32,766 characters.
    struct LongestRoundTrip {
        NamedOperation render;
        NamedOperation readBack;
        // Counted in characters of the original text, before each grows to two, three or eight
        // digits.
        std::size_t longestText;
    };
    // One more character would push the digit text over the limit: 16,384 characters make 32,768
    // hexadecimal digits, 10,923 make 32,769 decimal ones and 4,096 make 32,768 binary ones.
    const std::vector<LongestRoundTrip> trips{
        {StrToHex, HexToStr, 16383},  // 32,766 digits
        {StrToAsc, AscToStr, 10922},  // 32,766 digits
        {StrToBin, BinToStr, 4095},   // 32,760 digits
    };
    for (const LongestRoundTrip& trip : trips) {
        std::string text;
        for (std::size_t i = 0; i < trip.longestText; ++i) {
            // 7 and 256 share no factor, so every stretch of 256 characters holds each code once.
            text += static_cast<char>(static_cast<unsigned char>(i * 7 % 256));
        }
        SCOPED_TRACE(Describe(trip.render, text));
        clsConvert convert;
        const std::string digits = trip.render.run(convert, text);
        // The renderer does not limit its own output, but the reader would raise an overflow on a
        // longer text.
        EXPECT_LE(digits.size(), clsConvert::MaxLength);
        EXPECT_EQ(trip.readBack.run(convert, digits), text);
    }
}

TEST(clsConvertTest, BinaryRenderingReadsBackAsItsHexRendering) {
    clsConvert convert;
    const std::string text = AllCodes();
    // The two routes must meet: 256 characters become 2,048 binary digits, and each eight of those
    // become two hexadecimal ones, 512 in all. This ties BinToHex to StrToHex without a table of
    // expected digits.
    EXPECT_EQ(convert.BinToHex(convert.StrToBin(text)), convert.StrToHex(text));
}

// None stands for a normal return, which includes the empty text given for a wrong length.
enum class Failure { None, TypeMismatch, InvalidArgument, Overflow, Other };

// The tests compare these words instead of the enum values, so a failed check prints readable
// text.
const char* Name(Failure failure) {
    switch (failure) {
        case Failure::None:
            return "no failure";
        case Failure::TypeMismatch:
            return "type mismatch";
        case Failure::InvalidArgument:
            return "invalid argument";
        case Failure::Overflow:
            return "overflow";
        case Failure::Other:
            return "some other exception";
    }
    // Reached only by a value outside the enumerators. With no default label in the switch,
    // compilers can warn when a new enumerator is left out.
    return "?";
}

// Callers may catch the shared base for all three kinds. FailureOf does not, so an exception of
// the bare base type would count as Other.
static_assert(std::is_base_of_v<ConvertError, ConvertTypeMismatch>);
static_assert(std::is_base_of_v<ConvertError, ConvertInvalidArgument>);
static_assert(std::is_base_of_v<ConvertError, ConvertOverflow>);

// Runs the operation and tells which kind of failure, if any, it raised. Each
// kind is caught as its own type, as a caller would tell them apart.
Failure FailureOf(const NamedOperation& operation, clsConvert& convert, const std::string& input) {
    try {
        // Only the way the call ends matters here, so the text is dropped.
        static_cast<void>(operation.run(convert, input));
        return Failure::None;
    } catch (const ConvertTypeMismatch&) {
        return Failure::TypeMismatch;
    } catch (const ConvertInvalidArgument&) {
        return Failure::InvalidArgument;
    } catch (const ConvertOverflow&) {
        return Failure::Overflow;
    } catch (...) {
        return Failure::Other;
    }
}

struct FailureCase {
    NamedOperation operation;
    std::string input;
    Failure expected;
};

TEST(clsConvertTest, UnreadableDigitGroupsFailWithTheirKind) {
    // Each input has a length its reader accepts, so the failure comes from the characters and not
    // from the length test. Blanks, signs and the 0x prefix are listed because common number
    // parsers such as strtol accept them. For AscToStr the kind depends on the group: 07a is no
    // number and is a type mismatch, while 256 is a number but no character code and is an invalid
    // argument.
    const std::vector<FailureCase> cases{
        {HexToStr, "G1", Failure::TypeMismatch},        {HexToStr, "48G1", Failure::TypeMismatch},
        {HexToStr, " F", Failure::TypeMismatch},        {HexToStr, "F ", Failure::TypeMismatch},
        {HexToStr, "+F", Failure::TypeMismatch},        {HexToStr, "-1", Failure::TypeMismatch},
        {HexToStr, "0x", Failure::TypeMismatch},        {HexToStr, Codes({0, 0}), Failure::TypeMismatch},

        {AscToStr, "07a", Failure::TypeMismatch},       {AscToStr, " 65", Failure::TypeMismatch},
        {AscToStr, "+65", Failure::TypeMismatch},       {AscToStr, "-01", Failure::TypeMismatch},
        {AscToStr, "6.5", Failure::TypeMismatch},       {AscToStr, "0x1", Failure::TypeMismatch},
        {AscToStr, "256", Failure::InvalidArgument},    {AscToStr, "999", Failure::InvalidArgument},
        {AscToStr, "065256", Failure::InvalidArgument},

        {BinToHex, "2222AAAA", Failure::TypeMismatch},  {BinToHex, "0000000 ", Failure::TypeMismatch},
        {BinToHex, "0000000-", Failure::TypeMismatch},  {BinToHex, "00000000000000x0", Failure::TypeMismatch},
        {BinToStr, "0100100A", Failure::TypeMismatch},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(Describe(c.operation, c.input));
        clsConvert convert;
        EXPECT_STREQ(Name(FailureOf(c.operation, convert, c.input)), Name(c.expected));
    }
}

TEST(clsConvertTest, TextsLongerThanTheLimitOverflowOnlyAfterPassingTheLengthTest) {
    // With a limit of 32,766, one more is 32,767, which is no multiple of 2, 3 or 8, so the
    // readers return an empty text before looking at the limit. To reach the overflow, a row needs
    // a longer text of valid length: 32,768 divides by 2 and 8, and 32,769 by 3. Going the other
    // way, limit - limit % 8 is 32,760, the longest binary text allowed. StrRev has no limit.
    const std::size_t limit = clsConvert::MaxLength;
    const std::vector<FailureCase> cases{
        {StrToBin, std::string(limit + 1, 'a'), Failure::Overflow},
        {StrToHex, std::string(limit + 1, 'a'), Failure::Overflow},
        {StrToAsc, std::string(limit + 1, 'a'), Failure::Overflow},
        {StrToOct, std::string(limit + 1, 'a'), Failure::Overflow},
        {StrToHex, std::string(100000, 'a'), Failure::Overflow},
        {HexToStr, std::string(limit + 2, '0'), Failure::Overflow},
        {AscToStr, std::string(limit + 3, '0'), Failure::Overflow},
        {BinToHex, std::string(limit + 2, '0'), Failure::Overflow},
        {BinToStr, std::string(limit + 2, '0'), Failure::Overflow},
        // Wrong lengths are refused by the length test first.
        {HexToStr, std::string(limit + 1, '0'), Failure::None},
        {AscToStr, std::string(limit + 1, '0'), Failure::None},
        {BinToHex, std::string(limit + 1, '0'), Failure::None},
        {BinToStr, std::string(limit + 1, '0'), Failure::None},
        // At the limit everything still converts.
        {StrToBin, std::string(limit, 'a'), Failure::None},
        {StrToAsc, std::string(limit, 'a'), Failure::None},
        {StrToOct, std::string(limit, 'a'), Failure::None},
        {HexToStr, std::string(limit, '0'), Failure::None},
        {AscToStr, std::string(limit, '0'), Failure::None},
        {BinToHex, std::string(limit - limit % 8, '0'), Failure::None},
        {BinToStr, std::string(limit - limit % 8, '0'), Failure::None},
        {StrRev, std::string(100000, 'a'), Failure::None},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(Describe(c.operation, c.input));
        clsConvert convert;
        EXPECT_STREQ(Name(FailureOf(c.operation, convert, c.input)), Name(c.expected));
    }
}

TEST(clsConvertTest, LengthLimitExamples) {
    clsConvert convert;
    // The limit applies to the input alone: the result may be twice as long.
    EXPECT_EQ(convert.StrToHex(std::string(32766, 'a')).size(), 65532u);
    EXPECT_THROW(static_cast<void>(convert.StrToBin(std::string(32767, 'a'))), ConvertOverflow);
    EXPECT_THROW(static_cast<void>(convert.HexToStr(std::string(32768, '0'))), ConvertOverflow);
    // An odd length gives the empty text even above the limit, whereas 32,768 zeros overflow.
    EXPECT_EQ(convert.HexToStr(std::string(32767, '0')), "");

    std::string text;
    // 40,000 characters exceed the limit of the other operations, which StrRev does not share.
    for (int i = 0; i < 40000; ++i) {
        text += static_cast<char>(static_cast<unsigned char>(i % 251));
    }
    const std::string reversed = convert.StrRev(text);
    // This has to stop the test on a mismatch, because std::equal below reads text.size()
    // characters from reversed without knowing where it ends.
    ASSERT_EQ(reversed.size(), text.size());
    EXPECT_TRUE(std::equal(text.rbegin(), text.rend(), reversed.begin()));
}

TEST(clsConvertTest, FailureMessageNamesOperationAndPosition) {
    clsConvert convert;
    try {
        // Positions count from 1 and name the start of the group: the pairs begin at 1, 3 and 5,
        // and G1 is the third.
        static_cast<void>(convert.HexToStr("4869G1"));
        // FAIL returns from the whole test, so the later parts do not run after it.
        FAIL() << "expected a type mismatch";
    } catch (const ConvertTypeMismatch& error) {
        EXPECT_EQ(std::string(error.what()), "HexToStr: the pair is not a hexadecimal number at position 5");
    }
    try {
        static_cast<void>(convert.BinToHex("0100100001201A01"));
        FAIL() << "expected a type mismatch";
    } catch (const ConvertTypeMismatch& error) {
        // Binary input is reported by the single character: the A is the sixth digit of the second
        // group of eight, 8 + 6 = 14.
        EXPECT_NE(std::string(error.what()).find("position 14"), std::string::npos) << error.what();
    }
    try {
        static_cast<void>(convert.AscToStr("072300"));
        FAIL() << "expected an invalid argument";
    } catch (const ConvertInvalidArgument& error) {
        // The message carries the refused number as well as the place of its group.
        EXPECT_NE(std::string(error.what()).find("300"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("position 4"), std::string::npos) << error.what();
    }
}

struct Positions {
    // Counts from 1 and moves by whole groups, so a finished walk ends one past the text: 6 after
    // the five characters of Hello.
    int charPos;
    // Only walks over binary digits move it. It counts within four digits and stands at 5 after a
    // finished group.
    int bitPos;
};

Positions PositionsOf(const clsConvert& convert) {
    return {convert.CharPos(), convert.BitPos()};
}

TEST(clsConvertTest, PositionsStartAtZero) {
    // Being const, this also shows that both positions can be read from a const converter.
    const clsConvert convert;
    EXPECT_EQ(convert.CharPos(), 0);
    EXPECT_EQ(convert.BitPos(), 0);
}

TEST(clsConvertTest, PositionsKeepTheLastPlaceReached) {
    struct PositionCase {
        NamedOperation operation;
        std::string input;
        Positions expected;  // after a first call of StrToHex("ab"), which leaves 3 and 0
    };
    // A refused call leaves 3 and 0 as they were, which tells it apart from a walk over an empty
    // text, which sets 1. In the failing binary rows the group of eight starts at 9 and the bad A
    // is the second digit of its latter four, hence 9 and 2. BinToStr passes on the bit position
    // of its first stage, but the second stage overwrites the character position: four hexadecimal
    // digits end at 5.
    const std::vector<PositionCase> cases{
        {StrToHex, "Hello", {6, 0}},
        {StrToHex, "", {1, 0}},
        {StrToBin, "Hi", {3, 0}},  // the nested StrRev calls do not move it
        {StrToAsc, "Hi", {3, 0}},
        {StrToOct, "Hi", {3, 0}},
        {StrRev, "Hello", {3, 0}},
        {HexToStr, "4869", {5, 0}},
        {AscToStr, "072105", {7, 0}},
        {BinToHex, "0100100001101001", {17, 5}},
        // BinToHex runs first, then HexToStr walks the four digits it gave.
        {BinToStr, "0100100001101001", {5, 5}},
        // The length test comes before the walk.
        {HexToStr, "414", {3, 0}},
        {AscToStr, "65", {3, 0}},
        {BinToHex, "0000000", {3, 0}},
        {BinToStr, "0000000", {3, 0}},
        // A failure leaves the place where it stopped.
        {HexToStr, "4869G1", {5, 0}},
        {AscToStr, "072256", {4, 0}},
        {BinToHex, "0100100001201A01", {9, 2}},
        {BinToStr, "0100100001201A01", {9, 2}},
        // The overflow test comes before the walk too.
        {StrToBin, std::string(32767, 'a'), {3, 0}},
        {HexToStr, std::string(32768, '0'), {3, 0}},
        {BinToStr, std::string(32768, '0'), {3, 0}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(Describe(c.operation, c.input));
        clsConvert convert;
        // Sets the character position to 3, so a call that leaves it alone differs from one that
        // puts it back to 0.
        static_cast<void>(convert.StrToHex("ab"));
        // Some rows fail on purpose; FailureOf absorbs the exception so that the positions can
        // still be read.
        static_cast<void>(FailureOf(c.operation, convert, c.input));
        const Positions after = PositionsOf(convert);
        EXPECT_EQ(after.charPos, c.expected.charPos);
        EXPECT_EQ(after.bitPos, c.expected.bitPos);
    }
}

TEST(clsConvertTest, PositionsReachTheEndOfTheLongestText) {
    clsConvert convert;
    static_cast<void>(convert.StrToHex(std::string(clsConvert::MaxLength, 'a')));
    // The walk ends one past the last of 32,766 characters.
    EXPECT_EQ(convert.CharPos(), 32767);
}

TEST(clsConvertTest, SeparateInstancesKeepSeparatePositions) {
    clsConvert first;
    clsConvert second;
    // The two calls end at different places, so positions shared between objects would show up in
    // the checks on first.
    static_cast<void>(first.StrToHex("Hello"));
    static_cast<void>(second.BinToHex("01001000"));
    EXPECT_EQ(first.CharPos(), 6);
    EXPECT_EQ(first.BitPos(), 0);
    EXPECT_EQ(second.CharPos(), 9);
    EXPECT_EQ(second.BitPos(), 5);
}

TEST(clsConvertTest, ErrorShowsTheFixedMessageAndChangesNothing) {
    std::vector<std::string> shown;
    // shown is captured by reference and declared before the converter, so it outlives the
    // function that writes to it.
    clsConvert convert([&shown](const std::string& text) { shown.push_back(text); });
    // Moves both positions away from zero first, otherwise a reset by Error_ would go unnoticed.
    static_cast<void>(convert.BinToHex("01001000"));

    convert.Error_();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), "Error checking: check for typos and make sure the format type is correct.");
    EXPECT_EQ(convert.CharPos(), 9);
    EXPECT_EQ(convert.BitPos(), 5);
}

TEST(clsConvertTest, NoOperationShowsTheMessageOfItsOwnAccord) {
    int shown = 0;
    clsConvert convert([&shown](const std::string&) { ++shown; });
    // Together the three inputs make each reader fail at least once: G1 stops HexToStr, 2222AAAA
    // stops both binary readers and 256 stops AscToStr. The other calls return normally, so
    // silence is checked for both endings.
    for (const NamedOperation& operation : AllOperations) {
        static_cast<void>(FailureOf(operation, convert, "G1"));
        static_cast<void>(FailureOf(operation, convert, "2222AAAA"));
        static_cast<void>(FailureOf(operation, convert, "256"));
    }
    EXPECT_EQ(shown, 0);
}

TEST(clsConvertTest, ErrorWithoutMessageFunctionDoesNothing) {
    // Built without a message function, so Error_ has nothing to call and must still return
    // normally.
    const clsConvert convert;
    EXPECT_NO_THROW(convert.Error_());
}

}  // namespace
}  // namespace pellux
