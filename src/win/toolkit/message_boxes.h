#pragma once
// The program's three kinds of message box, in one place. They differ on purpose:
// - MessageDlg, the class library's dialog: no owner, centred on the screen, its
//   caption named after its kind; shown before any window exists (the lock message).
// - plainBox, Windows' own box: no owner and an empty caption, so that it stays up
//   whatever happens to the main window (the upgrade's confirmation and results).
// - AppMessageBox, the application object's box: owned by the application window,
//   with the thread's other windows disabled while it is open; wide text, since it
//   shows Chinese text that an ANSI box renders only where the ANSI code page is 936.
#include <windows.h>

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

// The id of the button that closed it; 0 when it could not be shown or a WM_QUIT
// ended it, which is then posted again so that the program ends as asked.
int plainBox(const char* text, UINT flags);

// Owned by this thread's application window (none when the thread has no such
// window), with the thread's other visible, enabled top-level windows disabled while
// it is open. The id of the button that closed it; 0 when it could not be shown.
int AppMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags);

} // namespace qdx::vcl
