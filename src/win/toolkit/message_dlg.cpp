#include "message_dlg.h"

#include <windows.h>

namespace qdx::vcl {

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int /*helpContext*/) {
    UINT flags = MB_TASKMODAL | MB_SETFOREGROUND;
    const char* caption = "";
    switch (type) {
    case TMsgDlgType::mtInformation:
        caption = "Information";
        flags |= MB_ICONINFORMATION;
        break;
    }
    switch (buttons) {
    case TMsgDlgButtons::mbOK:
        flags |= MB_OK; // one button: Enter and Escape both end the box with IDOK
        break;
    }
    // No owner: the box is centred on the screen.
    const int result = ::MessageBoxA(nullptr, message.c_str(), caption, flags);
    return result == IDOK ? mrOk : mrNone;
}

} // namespace qdx::vcl
