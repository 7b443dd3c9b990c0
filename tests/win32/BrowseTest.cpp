// The two Browse buttons, through a scripted dialog, and the settings the
// real dialog gets.
#include "WindowDriver.h"

#include "win32/CommonOpenFileDialog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pellux::win32::test {
namespace {

struct BrowseCase {
    const char* button;
    const char* field;
    const char* otherField;
    std::size_t dialog;  // 0: the first dialog the window made, 1: the second
    bool offersAType;    // the source dialog offers "(*.*)", the target one nothing
};

void PrintTo(const BrowseCase& c, std::ostream* out) {
    *out << c.button;
}

class BrowseTest : public testing::TestWithParam<BrowseCase> {
protected:
    DrivenWindow driven;
};

TEST_P(BrowseTest, AChosenFileReplacesTheWholeField) {
    const BrowseCase& c = GetParam();
    ASSERT_EQ(driven.dialogs.size(), 2u);
    driven.SetText(c.field, std::wstring(L"C:\\some\\earlier\\path.bin"));
    driven.dialogs[c.dialog]->answer = L"C:\\chosen \u4e2d\u6587\\file.dat";

    driven.Click(c.button);

    EXPECT_EQ(driven.Text(c.field), L"C:\\chosen \u4e2d\u6587\\file.dat");
    EXPECT_EQ(driven.Text(c.otherField), L"");
    ASSERT_EQ(driven.dialogs[c.dialog]->owners.size(), 1u);
    EXPECT_EQ(driven.dialogs[c.dialog]->owners[0], driven.window->Handle());
    EXPECT_TRUE(driven.dialogs[1 - c.dialog]->owners.empty());
}

TEST_P(BrowseTest, CancelLeavesTheFieldAsItWas) {
    const BrowseCase& c = GetParam();
    driven.SetText(c.field, std::wstring(L"typed by the user"));
    driven.dialogs[c.dialog]->answer.clear();

    driven.Click(c.button);
    driven.Click(c.button);

    EXPECT_EQ(driven.Text(c.field), L"typed by the user");
    EXPECT_EQ(driven.dialogs[c.dialog]->owners.size(), 2u);
}

TEST_P(BrowseTest, OffersTheFileTypesOfItsSide) {
    const BrowseCase& c = GetParam();
    driven.Click(c.button);
    ASSERT_EQ(driven.dialogs[c.dialog]->types.size(), 1u);
    const std::optional<FileType>& type = driven.dialogs[c.dialog]->types[0];
    ASSERT_EQ(type.has_value(), c.offersAType);
    if (type) {
        EXPECT_EQ(type->description, L"(*.*)");
        EXPECT_EQ(type->pattern, L"*.*");
    }
}

INSTANTIATE_TEST_SUITE_P(BothButtons, BrowseTest,
                         testing::Values(BrowseCase{"Command1", "File1", "File2", 0, true},
                                         BrowseCase{"Command2", "File2", "File1", 1, false}));

TEST(CommonOpenFileDialogSettings, ExistingFileOnlyEmptyNameBoxAndTheOneType) {
    HWND owner = ::GetDesktopWindow();
    OpenFileSettings dialog;
    dialog.name = L"left over from before";
    ConfigureOpenFileDialog(dialog, owner, FileType{L"(*.*)", L"*.*"});

    const OPENFILENAMEW& settings = dialog.settings;
    EXPECT_EQ(settings.lStructSize, sizeof(OPENFILENAMEW));
    EXPECT_EQ(settings.hwndOwner, owner);
    EXPECT_EQ(settings.Flags, 4096u);  // the file must exist
    // Description and pattern, each ended by a NUL, and one NUL more.
    EXPECT_EQ(std::wstring(settings.lpstrFilter, 11), std::wstring(L"(*.*)\0*.*\0\0", 11));
    EXPECT_EQ(settings.nFilterIndex, 1u);
    EXPECT_EQ(settings.lpstrFile[0], L'\0');
    EXPECT_GE(settings.nMaxFile, 32768u);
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

}  // namespace
}  // namespace pellux::win32::test
