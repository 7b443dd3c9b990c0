#pragma once

#include "win32/Windows.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellux::win32 {

// One file type a dialog offers: its description and its pattern.
struct FileType {
    std::wstring description;
    std::wstring pattern;
};

// The open-file dialog as the window uses it. Every display opens with an
// empty name box and accepts only the name of an existing file; tests put a
// scripted one in its place.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;

    // Shows the dialog modal to owner, offering `type` as the one file type,
    // or no type at all (every file listed) without one. Returns the full path
    // of the chosen file, or an empty text when the user cancels or the
    // dialog fails.
    [[nodiscard]] virtual std::wstring ShowOpen(HWND owner, const std::optional<FileType>& type) = 0;
};

using OpenFileDialogFactory = std::function<std::unique_ptr<OpenFileDialog>()>;

}  // namespace pellux::win32
