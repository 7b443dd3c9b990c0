// The window as it starts: texts, places, stacking, focus and keys.
#include "WindowDriver.h"

#include "ui/common/WindowLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellux::win32::test {
namespace {

// GetClassNameW returns the length without the NUL, so resizing drops the padding; a failed call
// returns 0 and gives an empty name.
[[nodiscard]] std::wstring ClassName(HWND control) {
    std::wstring name(64, L'\0');
    name.resize(static_cast<std::size_t>(::GetClassNameW(control, name.data(), static_cast<int>(name.size()))));
    return name;
}

// The control's place in its window's client area.
[[nodiscard]] RECT PlaceOf(HWND control) {
    // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points, its top
    // left and bottom right corners, which is what the count of 2 stands for.
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Layout values are drawn in twips: 15 twips make one pixel at 96 dots per
// inch, scaled by the monitor's density.
[[nodiscard]] int Pixels(int twips, UINT dpi) {
    // 120 twips are 8 pixels at 96 dots per inch and 16 at 192. MulDiv rounds to the nearest
    // pixel: 285 twips are 19, which at 120 dots per inch is 23.75 and becomes 24.
    return ::MulDiv(twips / 15, static_cast<int>(dpi), 96);
}

// Checks the window against the layout table itself, so it proves the scaling but not the table's
// values; EveryControlHasItsKindTextAndPlace holds those as literals. Width and height are scaled
// on their own, not taken from scaled right and bottom edges, because rounding could make the two
// differ by a pixel.
void ExpectControlPlacesFor(const Form1& window, UINT dpi) {
    for (const layout::ControlEntry& entry : layout::Controls) {
        SCOPED_TRACE(std::string(entry.name));
        const RECT place = PlaceOf(window.Control(entry.name));
        EXPECT_EQ(place.left, Pixels(entry.place.left, dpi));
        EXPECT_EQ(place.top, Pixels(entry.place.top, dpi));
        EXPECT_EQ(place.right - place.left, Pixels(entry.place.width, dpi));
        EXPECT_EQ(place.bottom - place.top, Pixels(entry.place.height, dpi));
    }
}

class Form1Test : public testing::Test {
protected:
    DrivenWindow driven;
    // Must stay below driven: members are initialised in the order they are declared, and this one
    // dereferences driven.window.
    Form1& window = *driven.window;
};

TEST_F(Form1Test, CaptionIconAndFixedFrame) {
    std::wstring caption(32, L'\0');
    caption.resize(static_cast<std::size_t>(::GetWindowTextW(window.Handle(), caption.data(), 32)));
    EXPECT_EQ(caption, L"Pellux");
    // GetClassLongPtrW gives 0 where the window class has no icon; the large and the small one are
    // registered separately.
    EXPECT_NE(::GetClassLongPtrW(window.Handle(), GCLP_HICON), 0);
    EXPECT_NE(::GetClassLongPtrW(window.Handle(), GCLP_HICONSM), 0);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window.Handle(), GWL_STYLE));
    // Without these two styles the user can neither drag the border to a new size nor maximize the
    // window.
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
}

// Holds its own literal values instead of reading layout::Controls, so an accidental edit of that
// table fails here. A deliberate change of the layout has to be made in both places.
TEST_F(Form1Test, EveryControlHasItsKindTextAndPlace) {
    // The table the window was drawn with, as it stands.
    const struct {
        const char* name;
        const wchar_t* className;
        const wchar_t* text;
        int left, top, width, height;
    } table[] = {
        {"File1", L"Edit", L"", 120, 240, 2415, 285},
        {"Command1", L"Button", L"Browse", 2640, 240, 735, 375},
        {"Offset1", L"Edit", L"10A4BC48", 840, 720, 1215, 285},
        {"Label1", L"Static", L"Offset 1:", 120, 720, 735, 375},
        {"Label2", L"Static", L"Size:", 2160, 720, 855, 255},
        {"Size1", L"Edit", L"7304", 2640, 720, 735, 285},
        {"File2", L"Edit", L"", 3840, 240, 2415, 285},
        {"Command2", L"Button", L"Browse", 6360, 240, 735, 375},
        {"Label3", L"Static", L"Offset 2:", 3840, 720, 1215, 255},
        {"Offset2", L"Edit", L"294F484", 4560, 720, 1215, 285},
        {"Label4", L"Static", L"Size:", 5880, 720, 855, 255},
        {"Size2", L"Edit", L"8860", 6360, 720, 735, 285},
        {"Command3", L"Button", L"Import", 2040, 1560, 2535, 495},
        {"ident1", L"Edit", L"890CFDED", 840, 1080, 1215, 285},
        {"Label7", L"Static", L"Ident 1:", 120, 1080, 615, 255},
        {"ident2", L"Edit", L"D40448E6", 4560, 1080, 1215, 285},
        {"Label8", L"Static", L"Ident 2:", 3840, 1080, 615, 255},
    };
    // Expected places follow the density the window reports, so the test does not depend on the
    // monitor it runs on.
    const UINT dpi = window.Dpi();
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        HWND control = window.Control(row.name);
        ASSERT_NE(control, nullptr);
        // Window class names are case-insensitive to the system, so "Edit" and "EDIT" count as the
        // same kind.
        EXPECT_EQ(_wcsicmp(ClassName(control).c_str(), row.className), 0) << ClassName(control).size();
        EXPECT_EQ(driven.Text(row.name), row.text);
        const RECT place = PlaceOf(control);
        EXPECT_EQ(place.left, Pixels(row.left, dpi));
        EXPECT_EQ(place.top, Pixels(row.top, dpi));
        EXPECT_EQ(place.right - place.left, Pixels(row.width, dpi));
        EXPECT_EQ(place.bottom - place.top, Pixels(row.height, dpi));
    }
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    // A client rectangle starts at 0,0, so right and bottom are its size: 7200 by 2100 twips, or
    // 480 by 140 pixels at 96 dots per inch.
    EXPECT_EQ(client.right, Pixels(7200, dpi));
    EXPECT_EQ(client.bottom, Pixels(2100, dpi));
}

// Completes the table test above, which shows that the 17 named controls exist but would not
// notice an extra one.
TEST_F(Form1Test, HasExactlyTheSeventeenControls) {
    int count = 0;
    ::EnumChildWindows(
        window.Handle(),
        [](HWND, LPARAM counted) {
            ++*reinterpret_cast<int*>(counted);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    EXPECT_EQ(count, 17);
}

// Label1 spans 120 to 855 twips and Offset1 begins at 840, so at 96 dots per inch they share the
// pixel column from 56 to 57. Whichever is higher in the stacking order owns it; a label on top
// would cut into the box's edge.
TEST_F(Form1Test, TextBoxesCoverTheLabelsReachingUnderThem) {
    const std::pair<const char*, const char*> overlaps[] = {
        {"Label1", "Offset1"}, {"Label2", "Size1"}, {"Label3", "Offset2"}, {"Label4", "Size2"}};
    for (const auto& [labelName, boxName] : overlaps) {
        SCOPED_TRACE(boxName);
        RECT shared{};
        const RECT label = PlaceOf(window.Control(labelName));
        const RECT box = PlaceOf(window.Control(boxName));
        // Fatal, because without an overlap the rectangle is empty and its middle would say
        // nothing about stacking.
        ASSERT_NE(::IntersectRect(&shared, &label, &box), FALSE);
        const POINT middle{(shared.left + shared.right) / 2, (shared.top + shared.bottom) / 2};
        // Takes client coordinates, which PlaceOf returns, and gives the topmost child at that
        // point.
        EXPECT_EQ(::ChildWindowFromPointEx(window.Handle(), middle, CWP_SKIPINVISIBLE), window.Control(boxName));
    }
}

TEST_F(Form1Test, NoAccessKeysNoDefaultButtonAndLabelsNeverTakeFocus) {
    for (const layout::ControlEntry& entry : layout::Controls) {
        SCOPED_TRACE(std::string(entry.name));
        HWND control = window.Control(entry.name);
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
        // An ampersand in a button or label text would mark the next letter as its access key.
        EXPECT_EQ(driven.Text(std::string(entry.name).c_str()).find(L'&'), std::wstring::npos);
        switch (entry.kind) {
            case layout::ControlKind::Label:
                EXPECT_EQ(style & WS_TABSTOP, 0u);
                // With this style a label draws an ampersand as a plain character instead of
                // underlining the letter after it.
                EXPECT_NE(style & SS_NOPREFIX, 0u);
                break;
            case layout::ControlKind::Button:
                // Button kinds are numbers within the type mask, not separate flags, so the whole
                // masked value is compared; a default button would differ here.
                EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
                EXPECT_NE(style & WS_TABSTOP, 0u);
                // Standard dialog key handling turns Enter into IDOK and Escape into IDCANCEL, so
                // a button with one of these identifiers could be pressed from the keyboard.
                EXPECT_NE(::GetDlgCtrlID(control), IDOK);
                EXPECT_NE(::GetDlgCtrlID(control), IDCANCEL);
                break;
            case layout::ControlKind::TextBox:
                EXPECT_NE(style & WS_TABSTOP, 0u);
                EXPECT_EQ(style & ES_MULTILINE, 0u);
                // No length limit of the window's own.
                EXPECT_GT(::SendMessageW(control, EM_GETLIMITTEXT, 0, 0), 0x7FFF0000);
                break;
        }
    }
}

// The focus and the keys: on a shown window.
class Form1KeysTest : public testing::Test {
protected:
    DrivenWindow driven{Shown::Yes};
    Form1& window = *driven.window;
};

TEST_F(Form1KeysTest, StartsWithFocusInFile1) {
    EXPECT_EQ(driven.FocusName(), "File1");
}

TEST_F(Form1KeysTest, TabVisitsTheControlsInOrderAndWrapsAround) {
    // File1 stands last because it has the focus at the start and the first Tab leaves it. The
    // order is not the visual one: ident1 and ident2 come after Command3 although they are placed
    // above it.
    const std::vector<std::string> forward{"Command1", "Offset1",  "Size1",  "File2",  "Command2", "Offset2",
                                           "Size2",    "Command3", "ident1", "ident2", "File1"};
    std::vector<std::string> visited;
    for (std::size_t step = 0; step < forward.size(); ++step) {
        driven.Press(VK_TAB);
        visited.push_back(driven.FocusName());
    }
    EXPECT_EQ(visited, forward);

    // Starts from File1, where the forward round ended, and is that round reversed with File1
    // again at the end.
    const std::vector<std::string> backward{"ident2", "ident1", "Command3", "Size2",    "Offset2", "Command2",
                                            "File2",  "Size1",  "Offset1",  "Command1", "File1"};
    visited.clear();
    for (std::size_t step = 0; step < backward.size(); ++step) {
        driven.Press(VK_TAB, true);
        visited.push_back(driven.FocusName());
    }
    EXPECT_EQ(visited, backward);
}

// Eight text boxes and three buttons take the focus, hence 11 steps. Each step presses both keys,
// checks that the focus stayed, and then moves on with Tab.
TEST_F(Form1KeysTest, EnterAndEscapePressNothing) {
    // On every control that takes the focus, buttons included.
    for (std::size_t step = 0; step < 11; ++step) {
        SCOPED_TRACE(driven.FocusName());
        const std::string focus = driven.FocusName();
        driven.Press(VK_RETURN);
        driven.Press(VK_ESCAPE);
        EXPECT_EQ(driven.FocusName(), focus);
        driven.Press(VK_TAB);
    }
    // The scripted dialogs answer as cancelled, so a Browse press would leave no trace in the
    // fields; the recorded owners are what would give it away.
    EXPECT_TRUE(driven.dialogs[0]->owners.empty());
    EXPECT_TRUE(driven.dialogs[1]->owners.empty());
    EXPECT_TRUE(driven.boxes.seen.empty());  // Import would have told that File1 is empty
    // Escape must not have closed the window either.
    EXPECT_NE(::IsWindow(window.Handle()), FALSE);
}

// Sends the message Windows sends when a window moves to a monitor of another density, with the
// new value in both halves of wParam and a suggested window rectangle in lParam. At 192 all
// distances double: File1 moves from 8 to 16 pixels from the left.
TEST_F(Form1Test, ASecondMonitorDensityScalesTheWholeLayout) {
    RECT suggested{};
    ::GetWindowRect(window.Handle(), &suggested);
    ::SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window.Dpi(), 192u);
    ExpectControlPlacesFor(window, 192);
    // The frame is sized for the caption Windows draws at that density, which
    // Wine, still at 96, draws smaller: only the width is the same for both.
    RECT client{};
    ::GetClientRect(window.Handle(), &client);
    EXPECT_EQ(client.right, Pixels(7200, 192));
}

TEST(Form1Start, EveryStartShowsTheDefaultTexts) {
    {
        // The inner block destroys the first window before the second is made, so edited texts
        // could reach the second one only by being stored somewhere in between.
        DrivenWindow first;
        first.SetText("Offset1", std::wstring(L"1"));
        first.SetText("File1", std::wstring(L"C:\\somewhere.bin"));
    }
    DrivenWindow second;
    EXPECT_EQ(second.Text("Offset1"), L"10A4BC48");
    EXPECT_EQ(second.Text("File1"), L"");
}

}  // namespace
}  // namespace pellux::win32::test
