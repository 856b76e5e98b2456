// While the adaptor is being written, the session may not end and the machine may not
// sleep: a log-off, a Windows Update restart or an idle sleep would leave it half
// written. Held from the confirmation's OK to the end of the run, however it ends.
#pragma once

#include <windows.h>

class SessionEndBlock {
  public:
    // `window` gives Windows' shutdown screen the reason; `active` is true while held.
    SessionEndBlock(HWND window, bool& active);
    SessionEndBlock(const SessionEndBlock&) = delete;
    SessionEndBlock& operator=(const SessionEndBlock&) = delete;
    ~SessionEndBlock();

  private:
    HWND window_;
    bool& active_;
    bool reasonShown_ = false;
};

extern const wchar_t* const SessionEndBlockedReason;
