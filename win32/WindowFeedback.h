#pragma once

#include "engine/run/ImportFeedback.h"
#include "win32/MessageBox.h"
#include "win32/Windows.h"

#include <string>

namespace pellux::win32 {

// What one Import run shows on the window. Made for one run and dropped at
// its end: dropping it restores the normal pointer if the run left it busy,
// so no way out of a run leaves the application under the busy pointer.
class WindowFeedback final : public ImportFeedback {
public:
    WindowFeedback(HWND window, HWND size2, MessageBoxFunction showBox);
    ~WindowFeedback() override;
    WindowFeedback(const WindowFeedback&) = delete;
    WindowFeedback& operator=(const WindowFeedback&) = delete;

    void SetSize2Text(const std::string& text) override;
    void SetBusyPointer(bool busy) override;
    void ShowMessage(const std::string& text) override;

private:
    HWND window_;
    HWND size2_;
    MessageBoxFunction showBox_;
};

}  // namespace pellux::win32
