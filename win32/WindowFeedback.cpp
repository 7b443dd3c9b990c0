/*
 * Passes a run's feedback on to the window's controls, message box and pointer, turning UTF-8
 * texts into UTF-16 on the way.
 */
#include "win32/WindowFeedback.h"

#include "win32/BusyPointer.h"
#include "win32/WideText.h"

#include <utility>

namespace pellux::win32 {

WindowFeedback::WindowFeedback(HWND window, HWND size2, MessageBoxFunction showBox)
    : window_(window), size2_(size2), showBox_(std::move(showBox)) {}

WindowFeedback::~WindowFeedback() {
    win32::SetBusyPointer(false);
}

void WindowFeedback::SetSize2Text(const std::string& text) {
    ::SetWindowTextW(size2_, FromFieldText(text).c_str());
}

void WindowFeedback::SetBusyPointer(bool busy) {
    // The qualifier selects the free function; without it this member would call itself endlessly.
    win32::SetBusyPointer(busy);
}

void WindowFeedback::ShowMessage(const std::string& text) {
    ShowModalMessage(showBox_, window_, FromFieldText(text), 0);
}

}  // namespace pellux::win32
