#pragma once
// Windows' own box for a failing drive ("There is no disk in the drive", a card
// reader as C:) would stop a run in the middle and wait for the user: the failing
// call reports its error to the program instead.
#include <windows.h>

namespace qdx::win {

// Adds SEM_FAILCRITICALERRORS to the bits already set, a parent's among them.
inline void failCriticalErrorsQuietly() {
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
}

} // namespace qdx::win
