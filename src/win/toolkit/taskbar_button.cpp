/*
 * Mirrors a run's progress or failure on a window's task-bar button and flashes it when a result
 * appears. TaskbarButton records the wanted state and percent even while there is no list, and
 * apply passes them on only when there is one. attach comes first, as it supplies the window;
 * buttonCreated retries the list and replays the record. SystemTaskbarCalls makes the real COM and
 * window calls.
 */
#include "taskbar_button.h"

#include <objbase.h>

namespace qdx::vcl {

namespace {

// {56FDF344-FD6D-11d0-958A-006097C9A090}
constexpr CLSID TaskbarListClass = {
    0x56FDF344, 0xFD6D, 0x11D0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};

class SystemTaskbarCalls final : public TaskbarCalls {
  public:
    SystemTaskbarCalls() {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // S_FALSE: already initialised on this thread, still to be balanced.
        comInitialised_ = SUCCEEDED(hr);
    }
    ~SystemTaskbarCalls() override {
        // The list goes before COM does: a Release after CoUninitialize could call into an
        // unloaded server.
        if (list_ != nullptr) {
            list_->Release();
        }
        if (comInitialised_) {
            ::CoUninitialize();
        }
    }
    SystemTaskbarCalls(const SystemTaskbarCalls&) = delete;
    SystemTaskbarCalls& operator=(const SystemTaskbarCalls&) = delete;

    bool createTaskbarList() override {
        if (list_ != nullptr) {
            return true;
        }
        if (!comInitialised_) {
            return false;
        }
        ITaskbarList3* list = nullptr;
        if (FAILED(::CoCreateInstance(TaskbarListClass, nullptr, CLSCTX_INPROC_SERVER,
                                      __uuidof(ITaskbarList3), reinterpret_cast<void**>(&list)))) {
            return false;
        }
        // The list is kept only once HrInit succeeds, so a non-null list_ is always usable and a
        // later call can try again.
        if (FAILED(list->HrInit())) {
            list->Release();
            return false;
        }
        list_ = list;
        return true;
    }
    HRESULT setProgressState(HWND window, TBPFLAG state) override {
        return list_ != nullptr ? list_->SetProgressState(window, state) : E_NOINTERFACE;
    }
    HRESULT setProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override {
        return list_ != nullptr ? list_->SetProgressValue(window, completed, total) : E_NOINTERFACE;
    }
    HWND getForegroundWindow() override { return ::GetForegroundWindow(); }
    BOOL flashWindowEx(const FLASHWINFO& info) override {
        FLASHWINFO copy = info;
        return ::FlashWindowEx(&copy);
    }

  private:
    bool comInitialised_ = false;
    ITaskbarList3* list_ = nullptr;
};

} // namespace

std::unique_ptr<TaskbarCalls> systemTaskbarCalls() {
    return std::make_unique<SystemTaskbarCalls>();
}

UINT taskbarButtonCreatedMessage() {
    return ::RegisterWindowMessageW(L"TaskbarButtonCreated");
}

void TaskbarButton::attach(HWND window) {
    window_ = window;
    ready_ = window_ != nullptr && calls_.createTaskbarList();
}

// A repeated percent sends nothing, but the same percent after an error or a clear does, since the
// state differs.
void TaskbarButton::showProgress(int percent) {
    const bool changed = state_ != TBPF_NORMAL || percent != percent_;
    state_ = TBPF_NORMAL;
    percent_ = percent;
    if (changed) {
        apply();
    }
}

void TaskbarButton::showError() {
    state_ = TBPF_ERROR;
    apply();
}

void TaskbarButton::clear() {
    state_ = TBPF_NOPROGRESS;
    percent_ = 0;
    apply();
}

void TaskbarButton::buttonCreated() {
    if (!ready_ && window_ != nullptr) {
        ready_ = calls_.createTaskbarList();
    }
    apply();
}

// box is expected to block until the user closes it: the red state and the flash are set before
// it, and clear runs when it returns.
void TaskbarButton::showResult(bool failed, const std::function<void()>& box) {
    if (failed) {
        showError();
    }
    flashUnlessForeground();
    box();
    clear();
}

void TaskbarButton::flashUnlessForeground() {
    if (window_ == nullptr) {
        return;
    }
    const HWND foreground = calls_.getForegroundWindow();
    // The root owner counts too, so a dialog owned by the window means the user is already here.
    // With no foreground window at all, the button flashes.
    if (foreground != nullptr &&
        (foreground == window_ || ::GetAncestor(foreground, GA_ROOTOWNER) == window_)) {
        return;
    }
    FLASHWINFO info{sizeof(info), window_, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
    calls_.flashWindowEx(info);
}

void TaskbarButton::apply() {
    // A failed call changes nothing the program does: the button is decoration.
    if (!ready_) {
        return;
    }
    calls_.setProgressState(window_, state_);
    // No value is sent without progress: SetProgressValue would bring a normal bar back. After an
    // error the value leaves the bar red.
    if (state_ != TBPF_NOPROGRESS) {
        calls_.setProgressValue(window_, static_cast<ULONGLONG>(percent_), 100);
    }
}

} // namespace qdx::vcl
