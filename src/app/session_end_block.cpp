#include "session_end_block.h"

#include "texts.h"

namespace qdx::app {

const wchar_t* const SessionEndBlockedReason = qdx::SessionEndBlockedText;

namespace {

class SystemCalls final : public SessionEndBlockCalls {
  public:
    BOOL reasonCreate(HWND window, LPCWSTR reason) override {
        return ::ShutdownBlockReasonCreate(window, reason);
    }
    BOOL reasonDestroy(HWND window) override { return ::ShutdownBlockReasonDestroy(window); }
    EXECUTION_STATE executionState(EXECUTION_STATE flags) override {
        return ::SetThreadExecutionState(flags);
    }
};

} // namespace

SessionEndBlockCalls& systemSessionEndBlockCalls() {
    static SystemCalls calls;
    return calls;
}

SessionEndBlock::SessionEndBlock(HWND window, SessionEndBlockCalls& calls)
    : window_(window), calls_(calls) {
    // Both are advice to Windows; the refusal of WM_QUERYENDSESSION does the work,
    // so a failure here only loses the reason text or the sleep block.
    reasonShown_ = calls_.reasonCreate(window_, SessionEndBlockedReason) != FALSE;
    calls_.executionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

void SessionEndBlock::release() noexcept {
    if (!held_) {
        return;
    }
    held_ = false;
    calls_.executionState(ES_CONTINUOUS);
    if (reasonShown_) {
        calls_.reasonDestroy(window_);
    }
}

} // namespace qdx::app
