#pragma once
// The run's state on the task-bar button: a progress value, the error state, or
// nothing; and a flash when a result needs the user while they are elsewhere.
// Where the shell has no task-bar list the button simply shows nothing.
#include <windows.h>

#include <shobjidl.h>

#include <functional>
#include <memory>

namespace qdx::vcl {

// The calls the button makes, one virtual per call, so that a test sees each.
class TaskbarCalls {
  public:
    virtual ~TaskbarCalls() = default;
    // Creates and initialises the shell's task-bar list; false where there is none.
    virtual bool createTaskbarList() = 0;
    virtual HRESULT setProgressState(HWND window, TBPFLAG state) = 0;
    virtual HRESULT setProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
    virtual HWND getForegroundWindow() = 0;
    virtual BOOL flashWindowEx(const FLASHWINFO& info) = 0;
};

// The shell's ITaskbarList3, created on this thread; COM stays initialised as long
// as it lives.
std::unique_ptr<TaskbarCalls> systemTaskbarCalls();

// "TaskbarButtonCreated": Explorer made the button, at start or after a restart.
UINT taskbarButtonCreatedMessage();

class TaskbarButton {
  public:
    explicit TaskbarButton(TaskbarCalls& calls) : calls_(calls) {}

    // The window that carries the button; the list is created then.
    void attach(HWND window);
    // The run's progress, 0..100.
    void showProgress(int percent);
    // The run failed: the button turns red at the value it had.
    void showError();
    // The run has ended: the button shows nothing.
    void clear();
    // Explorer made the button anew: what it showed is shown again.
    void buttonCreated();
    // Shows a run's result box: the button red while a failure box waits, flashing
    // while another program has the foreground, until the user comes back, and
    // showing nothing once the box is closed.
    void showResult(bool failed, const std::function<void()>& box);

  private:
    void flashUnlessForeground();
    void apply();

    TaskbarCalls& calls_;
    HWND window_ = nullptr;
    bool ready_ = false;
    TBPFLAG state_ = TBPF_NOPROGRESS;
    int percent_ = 0;
};

} // namespace qdx::vcl
