#include "win32/MessageBox.h"

#include "ui/common/ApplicationTitle.h"
#include "win32/WideText.h"

namespace pellux::win32 {

void ShowModalMessage(const MessageBoxFunction& showBox, HWND owner, const std::wstring& text, UINT icon) {
    static const std::wstring title = FromFieldText(ApplicationTitle);
    // Application-modal: the owner is disabled while the box is open.
    showBox(owner, text.c_str(), title.c_str(), MB_OK | MB_APPLMODAL | icon);
}

}  // namespace pellux::win32
