#pragma once

#include "win32/Windows.h"

#include <functional>
#include <string>

namespace pellux::win32 {

// MessageBoxW's shape: owner, text, caption, type; returns the button pressed.
// Tests put one in its place that records the box and answers at once.
using MessageBoxFunction = std::function<int(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)>;

// Shows a modal message box with the text, the icon (0 for none, or
// MB_ICONERROR) and one OK button, captioned with the application's title.
// The owner takes no input while it is open. Returns when the user closes it.
void ShowModalMessage(const MessageBoxFunction& showBox, HWND owner, const std::wstring& text, UINT icon);

}  // namespace pellux::win32
