#pragma once
#include <windows.h>

// The application's modal message box: owned by this thread's "QdxApplication"
// window (none when the thread has no such window), with the thread's other
// visible, enabled top-level windows disabled while it is open. Returns the id of
// the button that closed it (0 when the box could not be shown).
//
// The texts are UTF-16 and the box is the wide one: its caller shows Chinese text,
// which an ANSI box renders correctly only where the ANSI code page is 936.
int AppMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags);
