// The two Browse buttons, through a scripted dialog, and the settings the
// real dialog gets.
#include "WindowDriver.h"

#include "tests/support/TempFolder.h"
#include "win32/CommonOpenFileDialog.h"
#include "win32/WideText.h"

#include <dlgs.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace pellux::win32::test {
namespace {

// One row per Browse button. The otherField column lets a test show that a click left the opposite
// side alone, and dialog is an index into DrivenWindow::dialogs.
struct BrowseCase {
    const char* button;
    const char* field;
    const char* otherField;
    std::size_t dialog;  // 0: the first dialog the window made, 1: the second
    bool offersAType;    // the source dialog offers "(*.*)", the target one nothing
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// BrowseCase. A failing case is then reported as Command1 or Command2 instead of as raw bytes.
void PrintTo(const BrowseCase& c, std::ostream* out) {
    *out << c.button;
}

class BrowseTest : public testing::TestWithParam<BrowseCase> {
protected:
    DrivenWindow driven;
};

TEST_P(BrowseTest, AChosenFileReplacesTheWholeField) {
    const BrowseCase& c = GetParam();
    // Fatal, because c.dialog and 1 - c.dialog index this vector further down.
    ASSERT_EQ(driven.dialogs.size(), 2u);
    // The field starts filled, so an answer that was appended or inserted instead of replacing the
    // text would fail the comparison.
    driven.SetText(c.field, std::wstring(L"C:\\some\\earlier\\path.bin"));
    driven.dialogs[c.dialog]->answer = L"C:\\chosen \u4e2d\u6587\\file.dat";

    driven.Click(c.button);

    EXPECT_EQ(driven.Text(c.field), L"C:\\chosen \u4e2d\u6587\\file.dat");
    EXPECT_EQ(driven.Text(c.otherField), L"");
    // ShowOpen adds one owner per display, so a size of 1 means that one click opened one dialog.
    ASSERT_EQ(driven.dialogs[c.dialog]->owners.size(), 1u);
    EXPECT_EQ(driven.dialogs[c.dialog]->owners[0], driven.window->Handle());
    // 1 - c.dialog turns 0 into 1 and 1 into 0, which gives the dialog of the other button.
    EXPECT_TRUE(driven.dialogs[1 - c.dialog]->owners.empty());
}

TEST_P(BrowseTest, CancelLeavesTheFieldAsItWas) {
    const BrowseCase& c = GetParam();
    driven.SetText(c.field, std::wstring(L"typed by the user"));
    driven.dialogs[c.dialog]->answer.clear();

    driven.Click(c.button);
    // The second click shows that a cancelled dialog can be opened again: the same scripted object
    // then holds two owners.
    driven.Click(c.button);

    EXPECT_EQ(driven.Text(c.field), L"typed by the user");
    EXPECT_EQ(driven.dialogs[c.dialog]->owners.size(), 2u);
}

TEST_P(BrowseTest, OffersTheFileTypesOfItsSide) {
    const BrowseCase& c = GetParam();
    driven.Click(c.button);
    ASSERT_EQ(driven.dialogs[c.dialog]->types.size(), 1u);
    const std::optional<FileType>& type = driven.dialogs[c.dialog]->types[0];
    // Fatal on a mismatch, so the comparisons below run just for the source dialog; for Command2
    // the optional is empty and there is nothing to read.
    ASSERT_EQ(type.has_value(), c.offersAType);
    if (type) {
        EXPECT_EQ(type->description, L"(*.*)");
        EXPECT_EQ(type->pattern, L"*.*");
    }
}

// The numbers 0 and 1 rest on the order in which Form1 asks its factory for dialogs. If that order
// changes, these rows must change with it.
INSTANTIATE_TEST_SUITE_P(BothButtons, BrowseTest,
                         testing::Values(BrowseCase{"Command1", "File1", "File2", 0, true},
                                         BrowseCase{"Command2", "File2", "File1", 1, false}));

TEST(CommonOpenFileDialogSettings, ExistingFileOnlyEmptyNameBoxAndTheOneType) {
    // The desktop window is a handle that exists without creating a window; here it is only
    // compared.
    HWND owner = ::GetDesktopWindow();
    OpenFileSettings dialog;
    // lpstrFile is input as well as output for the platform's dialog: a name left in the buffer
    // would appear in the name box. The check for a leading NUL below fails if the old text
    // survives.
    dialog.name = L"left over from before";
    // The type turns into a filter list of 5 + 1 + 3 + 1 + 1 = 11 characters. The comparison below
    // passes that length explicitly, since a string built from the bare pointer would end at the
    // first NUL.
    ConfigureOpenFileDialog(dialog, owner, FileType{L"(*.*)", L"*.*"});

    const OPENFILENAMEW& settings = dialog.settings;
    EXPECT_EQ(settings.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(settings.hwndOwner, owner);
    EXPECT_EQ(settings.Flags, 4096u);  // the file must exist
    // Description and pattern, each ended by a NUL, and one NUL more.
    EXPECT_EQ(std::wstring(settings.lpstrFilter, 11), std::wstring(L"(*.*)\0*.*\0\0", 11));
    // The filter index counts from 1, so 1 selects the first and only pair.
    EXPECT_EQ(settings.nFilterIndex, 1u);
    EXPECT_EQ(settings.lpstrFile[0], L'\0');
    // Counted in characters, including the closing NUL, so a path of 32767 characters still fits.
    EXPECT_GE(settings.nMaxFile, 32768u);
    // Null in these three fields leaves the platform's default title and starting folder in place
    // and keeps it from appending an extension to a typed name.
    EXPECT_EQ(settings.lpstrTitle, nullptr);
    EXPECT_EQ(settings.lpstrInitialDir, nullptr);
    EXPECT_EQ(settings.lpstrDefExt, nullptr);
}

TEST(CommonOpenFileDialogSettings, WithoutATypeNoFilterAtAll) {
    OpenFileSettings dialog;
    ConfigureOpenFileDialog(dialog, nullptr, std::nullopt);
    EXPECT_EQ(dialog.settings.lpstrFilter, nullptr);
    EXPECT_EQ(dialog.settings.nFilterIndex, 0u);
    EXPECT_EQ(dialog.settings.Flags, 4096u);
    EXPECT_EQ(dialog.settings.lpstrFile[0], L'\0');
}

// The platform's own dialog, answered by a timer on this thread once it is
// open: `name` typed into its name box and confirmed, or, empty, cancelled.
std::wstring nameToGive;

// Looks through the top-level windows of this thread for a visible one of the system dialog class,
// and returns null while there is none. The caller relies on that null to wait for another tick.
[[nodiscard]] HWND OpenDialogOfThisThread() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM result) {
            // A longer class name is cut to 15 characters and a NUL, which cannot equal the six
            // characters of "#32770".
            std::array<wchar_t, 16> name{};
            ::GetClassNameW(window, name.data(), static_cast<int>(name.size()));
            if (std::wstring_view(name.data()) == L"#32770" && ::IsWindowVisible(window) != FALSE) {
                *reinterpret_cast<HWND*>(result) = window;
                // FALSE ends the enumeration at the first match; the handle itself travels back
                // through the LPARAM.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs inside the dialog's own message loop, which dispatches the timer while the test is still
// waiting in SendMessageW. The timer has no window, so it is stopped by the identifier passed in
// here.
void CALLBACK AnswerOpenDialog(HWND /*window*/, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
    HWND dialog = OpenDialogOfThisThread();
    // The dialog is not on screen yet. The timer is left running, so the next tick, about 50 ms
    // later, tries again.
    if (dialog == nullptr) {
        return;
    }
    ::KillTimer(nullptr, timer);
    // Both answers are posted rather than sent, so this callback returns before the dialog starts
    // to close.
    if (nameToGive.empty()) {
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The name box: a combo box (cmb13) or, in older dialogs, an edit (edt1).
    ::SetDlgItemTextW(dialog, cmb13, nameToGive.c_str());
    ::SetDlgItemTextW(dialog, edt1, nameToGive.c_str());
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST(CommonOpenFileDialog, TheRealDialogCancelledLeavesTheFieldAndConfirmedFillsIt) {
    MessageBoxRecorder boxes;
    // The real dialogs are combined with recorded message boxes, so an unexpected box is noted for
    // the last check instead of blocking the run.
    Form1 window(MakeCommonOpenFileDialog, boxes.Function());
    HWND field = window.Control("File1");
    ::SetWindowTextW(field, L"typed by the user");

    // Name and timer must be set before the click: BM_CLICK is sent, and does not return until the
    // modal dialog has closed.
    nameToGive.clear();
    ::SetTimer(nullptr, 0, 50, AnswerOpenDialog);
    ::SendMessageW(window.Control("Command1"), BM_CLICK, 0, 0);
    std::array<wchar_t, 64> text{};
    ::GetWindowTextW(field, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(std::wstring_view(text.data()), L"typed by the user");

    const pellux::test::TempFolder folder;
    const std::filesystem::path chosen = folder.Root() / L"chosen \u4e2d.dat";
    // The dialog accepts only an existing file, so one is made first. It is written under an ASCII
    // name and then renamed through wide paths.
    folder.Write("placeholder", {});
    std::filesystem::rename(folder.Path("placeholder"), chosen);
    nameToGive = chosen.wstring();
    ::SetTimer(nullptr, 0, 50, AnswerOpenDialog);
    ::SendMessageW(window.Control("Command2"), BM_CLICK, 0, 0);
    std::wstring path(MAX_PATH, L'\0');
    path.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window.Control("File2"), path.data(), static_cast<int>(path.size()))));
    // Compares the identity of the files, not the spelling of the paths, so a short or differently
    // cased folder name from the dialog still matches.
    EXPECT_TRUE(std::filesystem::equivalent(path, chosen)) << ToFieldText(path);
    EXPECT_TRUE(boxes.seen.empty());
}

}  // namespace
}  // namespace pellux::win32::test
