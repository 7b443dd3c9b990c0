// User texts in messages: quoted, control characters escaped, long ones cut.
#include "util/QuotedText.h"

#include <gtest/gtest.h>

#include <string>

namespace pellux {
namespace {

// The expected text includes the outer quotes.
struct Case {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(QuotedText, ShowsEveryTextSafely) {
    const Case cases[] = {
        {"plain", "/data/sound.bin", "\"/data/sound.bin\""},
        {"empty", "", "\"\""},
        {"letters beyond ASCII stay", "Ziel \xC3\xA9t\xC3\xA9.bin", "\"Ziel \xC3\xA9t\xC3\xA9.bin\""},
        {"Windows separators stay", "C:\\Spiele\\a.dat", "\"C:\\Spiele\\a.dat\""},
        {"a quote inside", "a\"b", "\"a\\\"b\""},
        {"line breaks and tabs", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {"terminal escape", "\x1B[2J", "\"\\x1B[2J\""},
        {"NUL and DEL", std::string("a\0b\x7F", 4), "\"a\\x00b\\x7F\""},
        {"C1 control (CSI)",
         "a\xC2\x9B"
         "2J",
         "\"a\\u009B2J\""},
        {"byte outside UTF-8",
         "a\xFF"
         "b",
         "\"a\\xFFb\""},
        {"cut sequence", "a\xC3", "\"a\\xC3\""},
        {"overlong slash", "\xC0\xAF", "\"\\xC0\\xAF\""},
        {"surrogate", "\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},
        {"four-byte letter", "\xF0\x9F\x8E\xB5", "\"\xF0\x9F\x8E\xB5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuotedText(c.text), c.shown);
    }
}

TEST(QuotedText, CutsALongTextAtACharactersBoundary) {
    // The limit counts the bytes of the text without the quotes, and a text of exactly that size
    // gets no dots.
    const std::string exact(QuotedTextMaxBytes, 'x');
    EXPECT_EQ(QuotedText(exact), "\"" + exact + "\"");

    const std::string huge(100'000, 'x');
    EXPECT_EQ(QuotedText(huge), "\"" + exact + "...\"");

    // A two-byte letter that straddles the limit is shown whole, never halved.
    const std::string straddling = std::string(QuotedTextMaxBytes - 1, 'x') + "\xC3\xA9" + "tail";
    // The letter's first byte is the last one within the limit, so the shown part is one byte
    // longer than the limit.
    EXPECT_EQ(QuotedText(straddling), "\"" + std::string(QuotedTextMaxBytes - 1, 'x') + "\xC3\xA9...\"");
}

}  // namespace
}  // namespace pellux
