// The conversion and file reader instances the window keeps, and its public
// hex formatter.
#include "WindowDriver.h"

#include "tests/support/TempFolder.h"
#include "ui/common/ApplicationTitle.h"
#include "win32/WideText.h"

#include <gtest/gtest.h>

#include <string>

namespace pellux::win32::test {
namespace {

// Calls the error routine directly on the kept converter, which shows that it is wired to the
// window's own message box function and owner.
TEST(KeptInstances, ConversionErrorShowsACriticalBoxWithTheApplicationTitle) {
    DrivenWindow driven;
    driven.window->Converter().Error_();

    ASSERT_EQ(driven.boxes.seen.size(), 1u);
    const SeenMessageBox& box = driven.boxes.seen[0];
    EXPECT_EQ(ToFieldText(box.text), clsConvert::ErrorMessage);
    EXPECT_EQ(box.caption, FromFieldText(ApplicationTitle));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_APPLMODAL | MB_ICONERROR));
    EXPECT_EQ(box.owner, driven.window->Handle());
}

TEST(KeptInstances, TheWindowHoldsWorkingInstances) {
    DrivenWindow driven;
    // Two upper-case digits per byte: P is 50, e is 65, l is 6C, u is 75 and x is 78.
    EXPECT_EQ(driven.window->Converter().StrToHex("Pellux"), "50656C6C7578");

    pellux::test::TempFolder folder;
    // The zero byte in the middle shows that content is carried by length. The expected string
    // needs its explicit 3 for the same reason, or it would end after "a".
    folder.Write("three bytes", {'a', 0, 'b'});
    EXPECT_EQ(driven.window->FileReader().Import(folder.FieldText("three bytes")), std::string("a\0b", 3));
}

TEST(KeptInstances, DoubleToHex8IsOfferedByTheWindow) {
    const struct {
        double db;
        // 4294967295 is the largest value eight hex digits can hold; a negative number gives an
        // empty text.
        const char* hex;
    } cases[] = {{0, "00000000"}, {255, "000000FF"}, {4294967295.0, "FFFFFFFF"}, {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(Form1::DoubleToHex8(c.db), c.hex);
    }
}

}  // namespace
}  // namespace pellux::win32::test
