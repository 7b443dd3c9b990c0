#pragma once

#include "win32/Form1.h"
#include "win32/MessageBox.h"
#include "win32/OpenFileDialog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellux::win32::test {

// One message box as the window asked for it.
struct SeenMessageBox {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    bool busyPointer = false;  // the busy pointer was on while it was open
};

// Stands in for MessageBoxW: notes each box and answers OK at once.
class MessageBoxRecorder {
public:
    [[nodiscard]] MessageBoxFunction Function();
    std::vector<SeenMessageBox> seen;
};

// Answers every display with `answer` (empty: the user cancelled) and notes
// what it was asked.
class ScriptedDialog final : public OpenFileDialog {
public:
    std::wstring ShowOpen(HWND owner, const std::optional<FileType>& type) override;

    std::wstring answer;
    std::vector<HWND> owners;
    std::vector<std::optional<FileType>> types;
};

enum class Shown { No, Yes };

// A window with scripted dialogs and recorded message boxes; shown (which
// takes Wine a while) only for what needs the focus.
class DrivenWindow {
public:
    explicit DrivenWindow(Shown shown = Shown::No);

    [[nodiscard]] std::wstring Text(const char* control) const;
    void SetText(const char* control, const std::wstring& text) const;
    void SetText(const char* control, const std::string& utf8) const;
    // A click on the button, as the mouse gives one.
    void Click(const char* button) const;
    // The key pressed and let go on the control with the focus, through the
    // window's own keyboard handling, as its message loop does.
    void Press(WPARAM key, bool shift = false);
    // The name of the control with the focus, or "<none>".
    [[nodiscard]] std::string FocusName() const;

    MessageBoxRecorder boxes;
    std::vector<ScriptedDialog*> dialogs;  // filled while the window is made
    std::unique_ptr<Form1> window;
};

}  // namespace pellux::win32::test
