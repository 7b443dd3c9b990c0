#pragma once

#include "win32/OpenFileDialog.h"

#include <commdlg.h>

#include <string>

namespace pellux::win32 {

// The platform's open-file dialog through GetOpenFileNameW.
class CommonOpenFileDialog final : public OpenFileDialog {
public:
    [[nodiscard]] std::wstring ShowOpen(HWND owner, const std::optional<FileType>& type) override;
};

[[nodiscard]] std::unique_ptr<OpenFileDialog> MakeCommonOpenFileDialog();

// What one display of the dialog is given and fills in. `filter` and `name`
// hold the texts `settings` points into, so the three live together.
struct OpenFileSettings {
    std::wstring filter;  // description, pattern, each ended by a NUL, and a closing NUL
    std::wstring name;    // the name box's text in, the chosen path out
    OPENFILENAMEW settings{};
};

// Fills `dialog` with the window's settings for one display: an existing file
// in an existing folder only, an empty name box, and `type` as the one file
// type offered, in force when the dialog opens, or no type at all.
void ConfigureOpenFileDialog(OpenFileSettings& dialog, HWND owner, const std::optional<FileType>& type);

}  // namespace pellux::win32
