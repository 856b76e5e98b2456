#include "session_end_block.h"

const wchar_t* const SessionEndBlockedReason =
    L"Firmware upgrade in progress: do not switch off or unplug the adaptor";

const SessionEndBlockCalls& SystemSessionEndBlockCalls() {
    static const SessionEndBlockCalls calls{
        &::ShutdownBlockReasonCreate, &::ShutdownBlockReasonDestroy, &::SetThreadExecutionState};
    return calls;
}

SessionEndBlock::SessionEndBlock(HWND window, const SessionEndBlockCalls& calls)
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
