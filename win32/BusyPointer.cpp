#include "win32/BusyPointer.h"

#include "win32/Windows.h"

namespace pellux::win32 {
namespace {

// Windows asks each window for its pointer (WM_SETCURSOR) whenever the
// pointer moves over it. A hook on this thread answers after every window
// has: whatever shape the window chose, the busy one is set last.
HHOOK busyHook = nullptr;

[[nodiscard]] HCURSOR BusyShape() {
    return ::LoadCursorW(nullptr, IDC_WAIT);
}

LRESULT CALLBACK AfterWindowProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (call->message == WM_SETCURSOR) {
            ::SetCursor(BusyShape());
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Lets the window under the pointer choose its shape again, as if the pointer
// had just moved there.
void RestoreOwnPointer() {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    POINT at{};
    if (::GetCursorPos(&at) == FALSE) {
        return;
    }
    HWND under = ::WindowFromPoint(at);
    if (under == nullptr || ::GetWindowThreadProcessId(under, nullptr) != ::GetCurrentThreadId()) {
        return;
    }
    const LRESULT hit = ::SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                   MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

}  // namespace

void SetBusyPointer(bool busy) {
    if (busy == IsBusyPointerOn()) {
        return;
    }
    if (busy) {
        busyHook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, AfterWindowProcedure, nullptr, ::GetCurrentThreadId());
        ::SetCursor(BusyShape());
    } else {
        ::UnhookWindowsHookEx(busyHook);
        busyHook = nullptr;
        RestoreOwnPointer();
    }
}

bool IsBusyPointerOn() {
    return busyHook != nullptr;
}

}  // namespace pellux::win32
