#include "win32/Form1.h"

#include "engine/run/RunImport.h"
#include "ui/common/ApplicationTitle.h"
#include "util/DoubleToHex8.h"
#include "win32/ResourceIds.h"
#include "win32/WideText.h"
#include "win32/WindowFeedback.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace pellux::win32 {
namespace {

constexpr wchar_t WindowClassName[] = L"PelluxForm1";
// A fixed frame: the controls keep their places, so the window neither
// resizes nor maximises.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Control ids: past IDOK and IDCANCEL, which the dialog manager sends for
// Enter and Esc.
constexpr int FirstControlId = 100;

[[nodiscard]] HINSTANCE ThisModule() {
    return ::GetModuleHandleW(nullptr);
}

// A layout value in pixels at `dpi`: the pixels at 96 dots per inch, scaled.
[[nodiscard]] int Scaled(int twips, UINT dpi) {
    return ::MulDiv(layout::ToPixels(twips), static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

void RegisterWindowClass(WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (::GetClassInfoExW(ThisModule(), WindowClassName, &windowClass) != FALSE) {
        return;
    }
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = ThisModule();
    windowClass.hIcon = ::LoadIconW(ThisModule(), MAKEINTRESOURCEW(PELLUX_ICON));
    windowClass.hIconSm = static_cast<HICON>(::LoadImageW(ThisModule(), MAKEINTRESOURCEW(PELLUX_ICON), IMAGE_ICON,
                                                          ::GetSystemMetrics(SM_CXSMICON),
                                                          ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = WindowClassName;
    ::RegisterClassExW(&windowClass);
}

struct ControlClass {
    const wchar_t* name;
    DWORD style;
    DWORD extendedStyle;
};

// Every control clips its siblings, so where a label reaches under a text box
// the one on top of the other is drawn there alone.
[[nodiscard]] ControlClass ClassOf(layout::ControlKind kind) {
    constexpr DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    switch (kind) {
        case layout::ControlKind::TextBox:
            return {L"EDIT", child | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case layout::ControlKind::Button:
            // A plain push button: none is the default button.
            return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
        case layout::ControlKind::Label:
            // "&" is shown as it is: no caption carries an access key.
            return {L"STATIC", child | SS_LEFT | SS_NOPREFIX, 0};
    }
    return {L"STATIC", child, 0};
}

[[nodiscard]] bool IsEnterOrEscape(const MSG& message) {
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            return message.wParam == VK_RETURN || message.wParam == VK_ESCAPE;
        case WM_CHAR:
            return message.wParam == L'\r' || message.wParam == L'\x1b';
        default:
            return false;
    }
}

}  // namespace

Form1::Form1(const OpenFileDialogFactory& makeDialog, MessageBoxFunction showBox, FileSystem* files)
    : files_(files != nullptr ? *files : localFiles_),
      showBox_(std::move(showBox)),
      converter_(
          [this](const std::string& text) { ShowModalMessage(showBox_, window_, FromFieldText(text), MB_ICONERROR); }),
      CommonDialog1(makeDialog()),
      CommonDialog2(makeDialog()) {
    RegisterWindowClass(&Form1::WindowProcedure);
    const std::wstring caption = FromFieldText(WindowCaption);
    // Sized for its monitor's density once it is there (LayOut).
    if (::CreateWindowExW(0, WindowClassName, caption.c_str(), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, ThisModule(), this) == nullptr) {
        throw std::runtime_error("the window cannot be created");
    }
    CreateControls();
    LayOut(::GetDpiForWindow(window_));
}

Form1::~Form1() {
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
    if (font_ != nullptr) {
        ::DeleteObject(font_);
    }
}

void Form1::CreateControls() {
    for (std::size_t i = 0; i < layout::Controls.size(); ++i) {
        const layout::ControlEntry& entry = layout::Controls[i];
        const ControlClass kind = ClassOf(entry.kind);
        const std::wstring text = FromFieldText(entry.text);
        // Created in tab order: the dialog manager's Tab follows it.
        controls_[i] = ::CreateWindowExW(kind.extendedStyle, kind.name, text.c_str(), kind.style, 0, 0, 0, 0, window_,
                                         reinterpret_cast<HMENU>(FirstControlId + i), ThisModule(), nullptr);
        if (controls_[i] == nullptr) {
            throw std::runtime_error("a control of the window cannot be created");
        }
        if (entry.kind == layout::ControlKind::TextBox) {
            // No length limit of the window's own (0: the most an edit control holds).
            ::SendMessageW(controls_[i], EM_LIMITTEXT, 0, 0);
        }
    }
    // Each new control goes beneath the ones before it; the labels then go
    // beneath them all, so every text box covers the part of a label that
    // reaches under it. Labels take no focus, so the tab order stays.
    for (std::size_t i = 0; i < layout::Controls.size(); ++i) {
        if (layout::Controls[i].kind == layout::ControlKind::Label) {
            ::SetWindowPos(controls_[i], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    lastFocus_ = Control("File1");
}

void Form1::LayOut(UINT dpi) {
    dpi_ = dpi;
    // The platform's default font for dialogs at this density.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != FALSE) {
        font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    }
    for (std::size_t i = 0; i < layout::Controls.size(); ++i) {
        const layout::Twips& place = layout::Controls[i].place;
        ::SetWindowPos(controls_[i], nullptr, Scaled(place.left, dpi), Scaled(place.top, dpi), Scaled(place.width, dpi),
                       Scaled(place.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font : font_), TRUE);
    }
    if (font != nullptr) {
        if (font_ != nullptr) {
            ::DeleteObject(font_);
        }
        font_ = font;
    }
    RECT frame{0, 0, Scaled(layout::ClientWidthTwips, dpi), Scaled(layout::ClientHeightTwips, dpi)};
    ::AdjustWindowRectExForDpi(&frame, WindowStyle, FALSE, 0, dpi);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1::Show(int how) {
    ::ShowWindow(window_, how);
    ::UpdateWindow(window_);
    ::SetFocus(Control("File1"));
}

bool Form1::TranslateDialogKeys(MSG& message) {
    if (message.hwnd != window_ && ::IsChild(window_, message.hwnd) == FALSE) {
        return false;
    }
    // No button is the window's default or cancel button.
    if (IsEnterOrEscape(message)) {
        return true;
    }
    return ::IsDialogMessageW(window_, &message) != FALSE;
}

HWND Form1::Control(std::string_view name) const noexcept {
    const std::size_t index = layout::IndexOf(name);
    return index < controls_.size() ? controls_[index] : nullptr;
}

std::string Form1::DoubleToHex8(double db) {
    return pellux::DoubleToHex8(db);
}

LRESULT CALLBACK Form1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form1*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return form->Handle(window, message, wParam, lParam);
}

LRESULT Form1::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Button clicks only; Enter and Esc arrive as IDOK and IDCANCEL,
            // which no control has.
            if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= FirstControlId) {
                const std::size_t index = LOWORD(wParam) - FirstControlId;
                if (index < layout::Controls.size() && layout::Controls[index].kind == layout::ControlKind::Button) {
                    Clicked(layout::Controls[index].name);
                }
            }
            return 0;
        case WM_ACTIVATE:
            // The focus leaves with the window and comes back to the same control.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = ::GetFocus();
                if (focus != nullptr && ::IsChild(window_, focus) != FALSE) {
                    lastFocus_ = focus;
                }
            }
            break;
        case WM_SETFOCUS:
            ::SetFocus(lastFocus_);
            return 0;
        case WM_DPICHANGED: {
            // Moved to a monitor of another density: the place Windows suggests,
            // then the layout for the new density.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            LayOut(HIWORD(wParam));
            return 0;
        }
        case WM_DESTROY:
            ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            if (quitWhenClosed_) {
                ::PostQuitMessage(0);
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Form1::Clicked(std::string_view button) {
    if (button == "Command1") {
        Command1_Click();
    } else if (button == "Command2") {
        Command2_Click();
    } else if (button == "Command3") {
        Command3_Click();
    }
}

void Form1::Command1_Click() {
    Browse(*CommonDialog1,
           FileType{FromFieldText(layout::SourceFilterDescription), FromFieldText(layout::SourceFilterPattern)},
           "File1");
}

void Form1::Command2_Click() {
    Browse(*CommonDialog2, std::nullopt, "File2");
}

void Form1::Browse(OpenFileDialog& dialog, const std::optional<FileType>& type, std::string_view field) {
    const std::wstring chosen = dialog.ShowOpen(window_, type);
    if (!chosen.empty()) {
        ::SetWindowTextW(Control(field), chosen.c_str());
    }
}

std::wstring Form1::TextOf(std::string_view control) const {
    HWND box = Control(control);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(box, text.data(), static_cast<int>(text.size()))));
    return text;
}

void Form1::Command3_Click() {
    const ImportFields fields{
        ToFieldText(TextOf("File1")),  ToFieldText(TextOf("File2")),   ToFieldText(TextOf("Offset1")),
        ToFieldText(TextOf("Size1")),  ToFieldText(TextOf("Offset2")), ToFieldText(TextOf("Size2")),
        ToFieldText(TextOf("ident1")), ToFieldText(TextOf("ident2")),
    };
    WindowFeedback feedback(window_, Control("Size2"), showBox_);
    RunImport(fields, feedback, files_);
}

}  // namespace pellux::win32
