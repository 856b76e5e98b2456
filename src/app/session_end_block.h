// While the adaptor is being written, the session may not end, the machine may not
// sleep and the adaptor may not be taken away: a log-off, a Windows Update restart,
// an idle sleep or "Safely Remove Hardware" would leave it half written. Held only
// around the exchanges themselves: a box left open must not keep the machine awake
// or refuse a log-off.
#pragma once

#include <windows.h>

namespace qdx::app {

// The calls the block makes, behind one seam, so that a test can see them (Wine does
// nothing for either).
class SessionEndBlockCalls {
  public:
    virtual ~SessionEndBlockCalls() = default;
    virtual BOOL reasonCreate(HWND window, LPCWSTR reason) = 0;
    virtual BOOL reasonDestroy(HWND window) = 0;
    virtual EXECUTION_STATE executionState(EXECUTION_STATE flags) = 0;
};

// ShutdownBlockReasonCreate, ShutdownBlockReasonDestroy, SetThreadExecutionState.
SessionEndBlockCalls& systemSessionEndBlockCalls();

class SessionEndBlock {
  public:
    // `window` gives Windows' shutdown screen the reason.
    explicit SessionEndBlock(HWND window,
                             SessionEndBlockCalls& calls = systemSessionEndBlockCalls());
    SessionEndBlock(const SessionEndBlock&) = delete;
    SessionEndBlock& operator=(const SessionEndBlock&) = delete;
    ~SessionEndBlock() { release(); }

    // Lets the session end and the machine sleep again; only the first call acts.
    void release() noexcept;

  private:
    HWND window_;
    SessionEndBlockCalls& calls_;
    bool held_ = true;
    bool reasonShown_ = false;
};

extern const wchar_t* const SessionEndBlockedReason;

} // namespace qdx::app
