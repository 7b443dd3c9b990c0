#pragma once

#include <string>

namespace pellux {

// The eight field texts of the window, exactly as the user left them: no
// trimming, no checks. Any of them may be empty.
struct ImportFields {
    std::string File1;    // source path
    std::string File2;    // target path
    std::string Offset1;  // hex: 1-based position of the block in the source
    std::string Size1;    // decimal: last index of the block (it holds Size1 + 1 bytes)
    std::string Offset2;  // hex: 1-based position in the target where the block goes
    std::string Size2;    // decimal: only rewritten in normal form
    std::string ident1;   // eight hex digits: the identifier to find
    std::string ident2;   // eight hex digits: the identifier written in its place
};

// What an import run tells the user; the window supplies it. Every call is
// made on the caller's thread, synchronously.
class ImportFeedback {
public:
    virtual ~ImportFeedback() = default;

    // Replaces the whole text of the Size2 field.
    virtual void SetSize2Text(const std::string& text) = 0;
    // true: busy pointer over all of the application's windows; false: back to normal.
    virtual void SetBusyPointer(bool busy) = 0;
    // A modal message box with one OK button and no icon; returns when it is closed.
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace pellux
