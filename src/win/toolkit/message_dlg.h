#pragma once
// The modal message dialog, centred on the screen, captioned after its kind.
#include <string>

namespace qdx::vcl {

enum class TMsgDlgType { mtInformation };
enum class TMsgDlgButtons { mbOK };

inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;

// Returns the result of the button that closed it (Enter and Escape both press
// OK), or mrNone when the dialog could not be shown.
int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext);

} // namespace qdx::vcl
