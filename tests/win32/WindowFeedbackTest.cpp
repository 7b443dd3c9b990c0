// What one Import run shows on the window, called as the run calls it.
#include "WindowDriver.h"

#include "ui/common/ApplicationTitle.h"
#include "win32/BusyPointer.h"
#include "win32/WideText.h"
#include "win32/WindowFeedback.h"

#include <gtest/gtest.h>

namespace pellux::win32::test {
namespace {

// The handles are taken from driven, so it must stay the first member.
class WindowFeedbackTest : public testing::Test {
protected:
    DrivenWindow driven;
    HWND window = driven.window->Handle();
    HWND size2 = driven.window->Control("Size2");
};

TEST_F(WindowFeedbackTest, Size2TextIsReplacedWhole) {
    WindowFeedback feedback(window, size2, driven.boxes.Function());
    feedback.SetSize2Text("123");
    EXPECT_EQ(driven.Text("Size2"), L"123");
    // Empty text is a value like any other: it clears the field and does not leave the old number
    // standing.
    feedback.SetSize2Text("");
    EXPECT_EQ(driven.Text("Size2"), L"");
}

TEST_F(WindowFeedbackTest, BusyPointerOnAndOffAndRepeatsChangeNothing) {
    WindowFeedback feedback(window, size2, driven.boxes.Function());
    feedback.SetBusyPointer(true);
    // Turning it on again, and off again below, must be harmless, so a caller need not remember
    // the current state.
    feedback.SetBusyPointer(true);
    EXPECT_TRUE(IsBusyPointerOn());
    // LoadCursorW returns the same shared handle for a system cursor on each call, so comparing
    // handles is enough.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
    // Whatever a control asks for while the run lasts, the pointer stays busy.
    ::SendMessageW(size2, WM_SETCURSOR, reinterpret_cast<WPARAM>(size2), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // WM_SETCURSOR is where a text box would normally put up its own pointer, which would replace
    // the busy one in the middle of a run.
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));

    feedback.SetBusyPointer(false);
    feedback.SetBusyPointer(false);
    EXPECT_FALSE(IsBusyPointerOn());
    EXPECT_NE(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
}

// Leaves the block with the pointer still on, as a run that ends early would; the destructor has
// to switch it off.
TEST_F(WindowFeedbackTest, DroppingTheFeedbackRestoresThePointer) {
    {
        WindowFeedback feedback(window, size2, driven.boxes.Function());
        feedback.SetBusyPointer(true);
    }
    EXPECT_FALSE(IsBusyPointerOn());
    EXPECT_NE(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
}

TEST_F(WindowFeedbackTest, MessagesAreModalOkBoxesWithoutIconUnderTheApplicationTitle) {
    WindowFeedback feedback(window, size2, driven.boxes.Function());
    feedback.ShowMessage("File2 \"C:\\\xC3\xA9t\xC3\xA9.bin\": file not found");
    ASSERT_EQ(driven.boxes.seen.size(), 1u);
    const SeenMessageBox& box = driven.boxes.seen[0];
    EXPECT_EQ(box.text, L"File2 \"C:\\\u00e9t\u00e9.bin\": file not found");
    EXPECT_EQ(box.caption, FromFieldText(ApplicationTitle));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_APPLMODAL));
    EXPECT_EQ(box.owner, window);
}

TEST(WideText, PathsCrossAsUtf8BothWays) {
    // The last character lies above U+FFFF: two wchar_t units on Windows, but one four-byte
    // sequence, F0 9F 98 80, in UTF-8. Converting unit by unit would break it.
    const std::wstring path = L"C:\\\u4e2d\u6587\\\u00e9\U0001F600.bin";
    const std::string utf8 = ToFieldText(path);
    EXPECT_EQ(utf8, "C:\\\xE4\xB8\xAD\xE6\x96\x87\\\xC3\xA9\xF0\x9F\x98\x80.bin");
    EXPECT_EQ(FromFieldText(utf8), path);
    // Empty text has to pass both ways, as fields and cancelled dialogs produce it.
    EXPECT_EQ(ToFieldText(L""), "");
    EXPECT_EQ(FromFieldText(""), L"");
}

}  // namespace
}  // namespace pellux::win32::test
