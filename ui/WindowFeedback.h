#pragma once

#include "engine/run/ImportFeedback.h"

#include <string>

class QLineEdit;
class QWidget;

namespace pellux {

// What one Import run shows on the window. Made for one run and dropped at
// its end: dropping it restores the normal pointer if the run left it busy,
// so no way out of a run leaves the application under the busy pointer.
class WindowFeedback final : public ImportFeedback {
public:
    WindowFeedback(QWidget& window, QLineEdit& size2);
    ~WindowFeedback() override;
    WindowFeedback(const WindowFeedback&) = delete;
    WindowFeedback& operator=(const WindowFeedback&) = delete;

    void SetSize2Text(const std::string& text) override;
    // Repeated calls with the same flag change nothing: Qt stacks override
    // cursors, and one run must never leave one behind.
    void SetBusyPointer(bool busy) override;
    void ShowMessage(const std::string& text) override;

private:
    QWidget& window_;
    QLineEdit& size2_;
    bool busy_ = false;
};

}  // namespace pellux
