#include "win32/CommonOpenFileDialog.h"

namespace pellux::win32 {
namespace {

// Room for the longest path Windows takes (32,767 characters) and its NUL.
constexpr DWORD NameRoom = 32768;

}  // namespace

void ConfigureOpenFileDialog(OpenFileSettings& dialog, HWND owner, const std::optional<FileType>& type) {
    dialog.filter.clear();
    if (type) {
        dialog.filter.append(type->description).push_back(L'\0');
        dialog.filter.append(type->pattern).push_back(L'\0');
        dialog.filter.push_back(L'\0');
    }
    dialog.name.assign(NameRoom, L'\0');

    OPENFILENAMEW& settings = dialog.settings;
    settings = OPENFILENAMEW{};
    settings.lStructSize = sizeof settings;
    settings.hwndOwner = owner;
    settings.lpstrFilter = type ? dialog.filter.c_str() : nullptr;
    settings.nFilterIndex = type ? 1 : 0;
    settings.lpstrFile = dialog.name.data();
    settings.nMaxFile = NameRoom;
    // The name must be that of an existing file in an existing folder: the
    // dialog warns about any other and stays open.
    settings.Flags = OFN_FILEMUSTEXIST;
}

std::wstring CommonOpenFileDialog::ShowOpen(HWND owner, const std::optional<FileType>& type) {
    // Fresh settings per display: nothing typed into the name box last time
    // comes back.
    OpenFileSettings dialog;
    ConfigureOpenFileDialog(dialog, owner, type);
    // FALSE for a cancel and for a failure of the dialog alike: either leaves
    // the field as it was.
    if (::GetOpenFileNameW(&dialog.settings) == FALSE) {
        return {};
    }
    return dialog.name.c_str();
}

std::unique_ptr<OpenFileDialog> MakeCommonOpenFileDialog() {
    return std::make_unique<CommonOpenFileDialog>();
}

}  // namespace pellux::win32
