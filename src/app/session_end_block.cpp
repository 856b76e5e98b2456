#include "session_end_block.h"

const wchar_t* const SessionEndBlockedReason =
    L"Firmware upgrade in progress: do not switch off or unplug the adaptor";

SessionEndBlock::SessionEndBlock(HWND window, bool& active) : window_(window), active_(active) {
    active_ = true;
    // Both are advice to Windows; the refusal of WM_QUERYENDSESSION does the work,
    // so a failure here only loses the reason text or the sleep block.
    reasonShown_ = ::ShutdownBlockReasonCreate(window_, SessionEndBlockedReason) != FALSE;
    ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

SessionEndBlock::~SessionEndBlock() {
    ::SetThreadExecutionState(ES_CONTINUOUS);
    if (reasonShown_) {
        ::ShutdownBlockReasonDestroy(window_);
    }
    active_ = false;
}
