#include "message_boxes.h"

#include <functional>
#include <string>
#include <vector>

#include "application.h"
#include "log_file.h"
#include "texts.h"

namespace qdx::vcl {

namespace {

std::string buttonName(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case 0:
        return "not shown (error " + std::to_string(::GetLastError()) + ")";
    default:
        return "button " + std::to_string(answer);
    }
}

BOOL CALLBACK findApplicationWindow(HWND window, LPARAM found) {
    char className[32] = {};
    if (::GetClassNameA(window, className, sizeof className) > 0 &&
        ::lstrcmpA(className, ApplicationWindowClass) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND applicationWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), findApplicationWindow,
                        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Disables the thread's visible, enabled top-level windows but one, and enables
// exactly those again when it goes: windows that were already disabled stay so.
// Hidden windows take no input, so they are left alone.
class ThreadWindowsDisabled {
  public:
    explicit ThreadWindowsDisabled(HWND spared) : spared_(spared) {
        ::EnumThreadWindows(::GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(this));
        for (HWND window : disabled_) {
            ::EnableWindow(window, FALSE);
        }
    }
    ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
    ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;
    ~ThreadWindowsDisabled() {
        for (HWND window : disabled_) {
            // A window destroyed while the box was open is gone, not re-enabled.
            if (::IsWindow(window)) {
                ::EnableWindow(window, TRUE);
            }
        }
    }

  private:
    static BOOL CALLBACK collect(HWND window, LPARAM self) {
        auto* const state = reinterpret_cast<ThreadWindowsDisabled*>(self);
        if (window != state->spared_ && ::IsWindowVisible(window) && ::IsWindowEnabled(window)) {
            state->disabled_.push_back(window);
        }
        return TRUE;
    }

    HWND spared_;
    std::vector<HWND> disabled_;
};

// Keys and clicks made before a box appeared were meant for something else: OK is the
// default button, and Enter typed ahead would consent for the user. Input that reaches
// the box's loop with an earlier time stamp than the box is dropped there. Queued input
// is dropped before a box by its caller; this also stops what was typed ahead but
// arrived late.
class StaleInputFilter {
  public:
    StaleInputFilter() : since_(messageClockNow()), outer_(current()) {
        current() = this;
        hook_ = ::SetWindowsHookExA(WH_MSGFILTER, &StaleInputFilter::filter, nullptr,
                                    ::GetCurrentThreadId());
    }
    StaleInputFilter(const StaleInputFilter&) = delete;
    StaleInputFilter& operator=(const StaleInputFilter&) = delete;
    ~StaleInputFilter() {
        if (hook_ != nullptr) {
            ::UnhookWindowsHookEx(hook_);
        }
        current() = outer_;
    }

  private:
    // A hook has no context of its own: the box open on this thread.
    static StaleInputFilter*& current() {
        thread_local StaleInputFilter* open = nullptr;
        return open;
    }
    static LRESULT CALLBACK filter(int code, WPARAM wParam, LPARAM lParam) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        const StaleInputFilter* box = current();
        if (code == MSGF_DIALOGBOX && box != nullptr && msg != nullptr &&
            madeBefore(*msg, box->since_)) {
            return TRUE; // taken: the box never sees it
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    DWORD since_;
    StaleInputFilter* outer_;
    HHOOK hook_ = nullptr;
};

// The log of this thread's application, if it has one.
qdx::LogSink* applicationLog() {
    const HWND window = applicationWindow();
    const auto* app =
        window != nullptr
            ? reinterpret_cast<const TApplication*>(::GetWindowLongPtrA(window, GWLP_USERDATA))
            : nullptr;
    return app != nullptr ? &app->Log() : nullptr;
}

// Every box and its answer go to the support log, in the one place they are shown.
int loggedBox(const std::string& text, const std::function<int()>& show) {
    qdx::LogSink* const log = applicationLog();
    if (log != nullptr) {
        log->writeLine("box shown: " + text);
    }
    const int answer = show();
    if (log != nullptr) {
        log->writeLine("box closed: " + buttonName(answer));
    }
    return answer;
}

} // namespace

int MessageDlg(const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               int /*helpContext*/) {
    UINT flags = MB_TASKMODAL | MB_SETFOREGROUND;
    const char* caption = "";
    switch (type) {
    case TMsgDlgType::mtInformation:
        caption = qdx::InformationCaption;
        flags |= MB_ICONINFORMATION;
        break;
    }
    switch (buttons) {
    case TMsgDlgButtons::mbOK:
        flags |= MB_OK; // one button: Enter and Escape both end the box with IDOK
        break;
    }
    // No owner: the box is centred on the screen.
    const int result = loggedBox(utf8FromAnsi(message.c_str()), [&] {
        return ::MessageBoxA(nullptr, message.c_str(), caption, flags);
    });
    return result == IDOK ? mrOk : mrNone;
}

int plainBox(const char* text, UINT flags) {
    return loggedBox(utf8FromAnsi(text), [&] {
        const StaleInputFilter fresh;
        const int result = ::MessageBoxA(nullptr, text, "", flags);
        // A WM_QUIT ends the box's loop, which posts it again (Windows then returns 0,
        // Wine the id of the default button): no caller may read that as an answer.
        MSG quit;
        if (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
            return 0;
        }
        if (result == 0) {
            // The quit was not passed on, or the box could not be shown: the program
            // ends as asked.
            ::PostQuitMessage(0);
        }
        return result;
    });
}

int AppMessageBox(const wchar_t* text, const wchar_t* caption, UINT flags) {
    // The box disables and re-enables its owner itself.
    const HWND owner = applicationWindow();
    ThreadWindowsDisabled others(owner);
    return loggedBox(utf8FromWide(text),
                     [&] { return ::MessageBoxW(owner, text, caption, flags); });
}

} // namespace qdx::vcl
