/*
 * Drives a real Form1 from a test without a user: dialogs are scripted, message boxes are
 * recorded, and clicks and keys are sent as window messages. The constructor hands Form1 a dialog
 * factory and a message box function that write into the driver's own members, where tests read
 * them afterwards. Click and Press empty the message queue before they return, so a test sees the
 * finished result.
 */
#include "WindowDriver.h"

#include "ui/common/WindowLayout.h"
#include "win32/BusyPointer.h"
#include "win32/WideText.h"

#include <gtest/gtest.h>

#include <array>

namespace pellux::win32::test {

// The returned function keeps a pointer to this recorder, so the recorder must outlive the window
// and must not be moved.
MessageBoxFunction MessageBoxRecorder::Function() {
    return [this](HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
        seen.push_back({owner, text, caption, type, IsBusyPointerOn()});
        return IDOK;
    };
}

std::wstring ScriptedDialog::ShowOpen(HWND owner, const std::optional<FileType>& type) {
    owners.push_back(owner);
    types.push_back(type);
    return answer;
}

namespace {

// Ownership goes to the caller of the factory. The list keeps plain pointers, valid only as long
// as that owner keeps its dialogs.
[[nodiscard]] OpenFileDialogFactory Scripted(std::vector<ScriptedDialog*>& dialogs) {
    return [&dialogs] {
        auto dialog = std::make_unique<ScriptedDialog>();
        dialogs.push_back(dialog.get());
        return dialog;
    };
}

// Handles what the window and its controls have been posted, as the
// program's message loop does.
void Pump(Form1& window) {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
        // A message taken as a dialog key is finished; dispatching it too would handle the key
        // twice.
        if (!window.TranslateDialogKeys(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

}  // namespace

// The header declares boxes and dialogs before window, so both exist when Form1's constructor uses
// them and outlive it on destruction.
DrivenWindow::DrivenWindow(Shown shown) : window(std::make_unique<Form1>(Scripted(dialogs), boxes.Function())) {
    if (shown == Shown::Yes) {
        window->Show(SW_SHOWNORMAL);
    }
    Pump(*window);
}

std::wstring DrivenWindow::Text(const char* control) const {
    HWND handle = window->Control(control);
    // One character more for the NUL that GetWindowTextW writes; the second resize removes it.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(handle)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(handle, text.data(), static_cast<int>(text.size()))));
    return text;
}

void DrivenWindow::SetText(const char* control, const std::wstring& text) const {
    ::SetWindowTextW(window->Control(control), text.c_str());
}

void DrivenWindow::SetText(const char* control, const std::string& utf8) const {
    SetText(control, FromFieldText(utf8));
}

void DrivenWindow::Click(const char* button) const {
    ::SendMessageW(window->Control(button), BM_CLICK, 0, 0);
    Pump(*window);
}

void DrivenWindow::Press(WPARAM key, bool shift) {
    std::array<BYTE, 256> keys{};
    ::GetKeyboardState(keys.data());
    // The messages are made by hand, so Shift has to be put into the thread's key state; the high
    // bit, 0x80, means held down.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys.data());
    for (const UINT kind : {UINT{WM_KEYDOWN}, UINT{WM_KEYUP}}) {
        MSG message{};
        // Read anew for the key-up, since a Tab key-down may already have moved the focus.
        message.hwnd = ::GetFocus();
        message.message = kind;
        message.wParam = key;
        // For the key-up, bits 30 and 31 say that the key was down and is being released; the low
        // 1 is the repeat count.
        message.lParam = kind == WM_KEYUP ? LPARAM{static_cast<LONG>(0xC0000001)} : LPARAM{1};
        if (!window->TranslateDialogKeys(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        Pump(*window);
    }
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys.data());
}

std::string DrivenWindow::FocusName() const {
    HWND focus = ::GetFocus();
    for (const layout::ControlEntry& entry : layout::Controls) {
        if (window->Control(entry.name) == focus) {
            return std::string(entry.name);
        }
    }
    return "<none>";
}

}  // namespace pellux::win32::test
