#include "win32/Form1.h"

#include <commctrl.h>

// The window's program: a GUI-subsystem executable, one thread, one window.
int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int show) {
    // Version 6 of the common controls (the manifest asks for it): the
    // platform's current look for buttons and text boxes.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    pellux::win32::Form1 window;
    window.QuitWhenClosed();
    window.Show(show);

    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!window.TranslateDialogKeys(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
