#pragma once
// The application object: the hidden window that owns the main form and gives the
// task-bar entry its title, the forms it created, and the message loop.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support_log.h"
#include "taskbar_button.h"
#include "unique_any.h"
#include "vcl_types.h"

namespace qdx::vcl {

class TForm;

inline constexpr const char* ApplicationWindowClass = "QdxApplication";

// The time stamp a message posted now gets: the clock input is stamped by. (Wine's
// GetTickCount may lag it by a few milliseconds.)
DWORD messageClockNow();
// True for keyboard and mouse input stamped before `since` (messageClockNow's clock).
bool madeBefore(const MSG& msg, DWORD since);

// True for the messages whose default handling enters a modal loop of Windows' own:
// the window menu, a move, a size, a scroll or the help cursor.
bool StartsModalLoop(UINT msg, WPARAM wParam);

class TApplication : public TObject {
  public:
    explicit TApplication(HINSTANCE instance,
                          std::unique_ptr<TaskbarCalls> taskbarCalls = systemTaskbarCalls());
    ~TApplication() override;

    // Registers the common controls and creates the application window. Without
    // that window the forms are simply unowned.
    void Initialize();

    std::string Title() const;
    void SetTitle(const std::string& title);

    // Creates a form of type T (constructed from this application), makes the
    // first one the main form and runs its OnCreate before it is ever shown.
    template <class T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>(*this);
        reference = form.get();
        AddForm(std::move(form));
    }

    // Shows the main form and runs the loop until Terminate; destroys the forms
    // afterwards, so no handler ever loses its controls while it runs.
    void Run();

    // Dispatches every waiting message, with the forms' keyboard navigation as in
    // Run, and returns when none is left. Runs no idle work. A WM_QUIT ends it:
    // Terminated is set and the quit is posted again, so that the loop that called
    // it ends too, as asked.
    void ProcessMessages();

    // As ProcessMessages, but only what other threads send, what is posted and
    // repaints: no mouse or keyboard input, so that nothing the user does can start
    // a modal loop (a window move, the system menu) inside the caller. The input
    // waits in the queue. A WM_QUIT ends it and sets Terminated, and is not posted
    // again: the caller is told (true), and no box it shows next is closed by it.
    bool ProcessMessagesWithoutInput();
    // Sleeps until something ProcessMessagesWithoutInput answers arrives, or `ms`
    // have passed; input does not wake it.
    void SleepUntilAnswerable(DWORD ms);
    // Drops the mouse and keyboard input that waits in the queue, and what was made
    // before now but arrives later: Run's loop will not dispatch it.
    void DropInput();

    // Asked before a window of the application enters a modal loop of Windows' own
    // (the window menu, a move or a size, from a command or a right click): false
    // keeps it out. Unset, every loop may start.
    std::function<bool()> MayEnterModalLoop;
    // A command posted before the last DropInput (during the writing, say) and taken
    // only now opens nothing either: it was meant for a moment that has passed.
    bool ModalLoopAllowed() const;

    // Ends Run's loop once control returns to it; a handler that is running goes on.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Called each time Run's loop finds the queue empty, with Done true; when the
    // handler leaves Done true the loop waits for the next message.
    TIdleEvent OnIdle;

    HWND Handle() const { return handle_.get(); }
    HINSTANCE Instance() const { return instance_; }
    TForm* MainForm() const { return mainForm_; }

    // The support log: every box and what the program records goes there.
    qdx::LogSink& Log() const { return *log_; }
    void SetLog(qdx::LogSink& log) { log_ = &log; }
    // The button the application window carries on the task bar.
    TaskbarButton& Taskbar() { return taskbar_; }

  private:
    void AddForm(std::unique_ptr<TForm> form);
    bool DispatchOne(MSG& msg);
    // A nested loop that took a WM_QUIT posts it again for the loops around it.
    static void PassOnQuit(const MSG& msg);
    // True when the dialog manager took the message for one of our forms.
    bool IsFormNavigation(MSG& msg);
    void Idle();
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    std::string title_;
    qdx::NoLog noLog_;
    qdx::LogSink* log_ = &noLog_;
    std::unique_ptr<TaskbarCalls> taskbarCalls_;
    TaskbarButton taskbar_;
    UINT taskbarButtonCreated_ = 0;
    // Kept loaded while any window of its classes may exist: declared before them.
    qdx::win::unique_hmodule commonControls_;
    qdx::win::unique_hwnd handle_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    // Input stamped before this was dropped (DropInput); unset until then.
    bool inputDropped_ = false;
    DWORD inputSince_ = 0;
};

} // namespace qdx::vcl
