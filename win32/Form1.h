#pragma once

#include "engine/files/FileAccess.h"
#include "engine/files/RealFileSystem.h"
#include "ui/common/WindowLayout.h"
#include "util/clsConvert.h"
#include "util/clsFile.h"
#include "win32/CommonOpenFileDialog.h"
#include "win32/MessageBox.h"
#include "win32/OpenFileDialog.h"
#include "win32/Windows.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pellux::win32 {

// The one window in plain Win32 controls: eight fields, two Browse buttons and
// the Import button at the places the window was drawn with, scaled to the
// monitor's density. It reacts to the three button clicks only, keeps nothing
// but its controls, its dialogs and the two util instances, and saves nothing.
class Form1 {
public:
    // makeDialog makes the window's two open-file dialogs, the source one
    // first; showBox shows its message boxes. `files` null: the local files,
    // otherwise what Import reads and writes through, which must outlive the
    // window (a file system that fails on demand, in tests).
    explicit Form1(const OpenFileDialogFactory& makeDialog = MakeCommonOpenFileDialog,
                   MessageBoxFunction showBox = ::MessageBoxW, FileSystem* files = nullptr);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;
    Form1(Form1&&) = delete;
    Form1& operator=(Form1&&) = delete;

    // Shows the window (ShowWindow's `how`) with the focus in File1.
    void Show(int how);
    // Ends the thread's message loop when the window is closed.
    void QuitWhenClosed() noexcept { quitWhenClosed_ = true; }
    // What the message loop hands the window before dispatching `message`:
    // Tab and Shift+Tab move the focus in tab order, Enter and Esc press
    // nothing. True when the message has been dealt with.
    [[nodiscard]] bool TranslateDialogKeys(MSG& message);

    [[nodiscard]] HWND Handle() const noexcept { return window_; }
    // The control called `name` (File1, Command1, Label1 ...), or null.
    [[nodiscard]] HWND Control(std::string_view name) const noexcept;
    // The dots per inch the window is laid out for: its monitor's.
    [[nodiscard]] UINT Dpi() const noexcept { return dpi_; }

    // db as eight upper-case hexadecimal digits (util/DoubleToHex8.h); offered
    // to any caller, touches nothing of the window.
    [[nodiscard]] static std::string DoubleToHex8(double db);

    // The conversion and file reader instances the window keeps for its whole
    // life; the window itself calls neither.
    [[nodiscard]] clsConvert& Converter() noexcept { return converter_; }
    [[nodiscard]] clsFile& FileReader() noexcept { return fileReader_; }

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    // Places the window's client area, its controls and their font for `dpi`.
    void LayOut(UINT dpi);
    void Clicked(std::string_view button);

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Browse(OpenFileDialog& dialog, const std::optional<FileType>& type, std::string_view field);
    [[nodiscard]] std::wstring TextOf(std::string_view control) const;

    RealFileSystem localFiles_;
    FileSystem& files_;  // what Import reads and writes through: localFiles_ unless given
    MessageBoxFunction showBox_;
    // Made in this order when the window is made: the two instances, then the dialogs.
    clsConvert converter_;
    clsFile fileReader_;
    std::unique_ptr<OpenFileDialog> CommonDialog1;
    std::unique_ptr<OpenFileDialog> CommonDialog2;

    HWND window_ = nullptr;
    std::array<HWND, layout::Controls.size()> controls_{};  // in the order of layout::Controls
    HWND lastFocus_ = nullptr;                              // the control that gets the focus back when the window does
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    bool quitWhenClosed_ = false;
};

}  // namespace pellux::win32
