#pragma once

#include "engine/ImportError.h"

#include <cstdint>
#include <string>

namespace pellux {

// What an import run tells the user while it goes; each front end supplies
// its own (the window: the Size2 field, the pointer, a message box; the
// headless command: standard error). Every call is made on the caller's
// thread, synchronously.
class ImportFeedback {
public:
    virtual ~ImportFeedback() = default;

    // Replaces the whole text of the Size2 field.
    virtual void SetSize2Text(const std::string& text) = 0;
    // true: busy pointer over all of the application's windows; false: back to normal.
    virtual void SetBusyPointer(bool busy) = 0;
    // A modal message box with one OK button and no icon; returns when it is closed.
    virtual void ShowMessage(const std::string& text) = 0;
    // How a run ended when it ended with an error: its message, as the
    // window shows it. A front end with room to name the file beside
    // "Empty file" says FullMessage instead.
    virtual void ShowError(const ImportError& error) { ShowMessage(error.Message); }
    // `done` of `total` bytes of the raw region are copied; called after each
    // chunk of the copy, so it must be cheap. It is called inside the write
    // step, where whatever it throws fails the write (which is then undone).
    // A front end that shows no progress leaves it as it is.
    virtual void ShowProgress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

}  // namespace pellux
