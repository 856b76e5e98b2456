#include "application.h"

#include <commctrl.h>

#include <algorithm>

#include "form.h"
#include "system_library.h"
#include "window_owner.h"

namespace qdx::vcl {

namespace {

bool registerApplicationClass(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExA(instance, ApplicationWindowClass, &wc)) {
        return true;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconA(instance, "MAINICON"); // null in programs without one
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = ApplicationWindowClass;
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// An elevated program hears Explorer's message only when it lets it through.
void allowTaskbarButtonCreated(HWND window, UINT message) {
    using FilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    const auto filter = qdx::win::procAddress<FilterEx>(::GetModuleHandleW(L"user32.dll"),
                                                        "ChangeWindowMessageFilterEx");
    if (filter != nullptr) {
        filter(window, message, 1 /* MSGFLT_ALLOW */, nullptr);
    }
}

} // namespace

DWORD messageClockNow() {
    // A message of our own, posted and taken back at once: its stamp is the queue's.
    const UINT mark = ::RegisterWindowMessageA("QdxMessageClock");
    MSG msg;
    if (mark != 0 && ::PostThreadMessageA(::GetCurrentThreadId(), mark, 0, 0) &&
        ::PeekMessageA(&msg, nullptr, mark, mark, PM_REMOVE)) {
        return msg.time;
    }
    return ::GetTickCount();
}

bool madeBefore(const MSG& msg, DWORD since) {
    const bool input = (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                       (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                       (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCXBUTTONDBLCLK);
    // Tick counts wrap: compared as a signed distance.
    return input && static_cast<LONG>(msg.time - since) < 0;
}

bool StartsModalLoop(UINT msg, WPARAM wParam) {
    if (msg == WM_CONTEXTMENU) {
        return true; // on the caption, the window menu
    }
    if (msg != WM_SYSCOMMAND) {
        return false;
    }
    switch (wParam & 0xFFF0) {
    case SC_MOVE:
    case SC_SIZE:
    case SC_KEYMENU:
    case SC_MOUSEMENU:
    case SC_HSCROLL:
    case SC_VSCROLL:
    case SC_CONTEXTHELP:
        return true;
    default:
        return false;
    }
}

TApplication::TApplication(HINSTANCE instance, std::unique_ptr<TaskbarCalls> taskbarCalls)
    : instance_(instance), taskbarCalls_(std::move(taskbarCalls)), taskbar_(*taskbarCalls_) {}

TApplication::~TApplication() {
    // Forms first, newest first: they are owned by the application window.
    while (!forms_.empty()) {
        forms_.pop_back();
    }
    mainForm_ = nullptr;
}

void TApplication::Initialize() {
    // comctl32 is no KnownDLL: loaded from the system directory, never imported.
    // Without it the progress bar cannot be created; everything else still works.
    if (!commonControls_) {
        commonControls_.reset(qdx::win::loadSystemLibrary(L"comctl32.dll"));
    }
    const auto initCommonControls = qdx::win::procAddress<decltype(&::InitCommonControlsEx)>(
        commonControls_.get(), "InitCommonControlsEx");
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_PROGRESS_CLASS};
    if (initCommonControls != nullptr) {
        initCommonControls(&icc);
    }

    if (handle_ || !registerApplicationClass(instance_, &TApplication::WindowProc)) {
        return;
    }
    // A popup of no size: visible, so it carries the task-bar entry, yet nothing
    // of it is drawn. The forms it owns get no task-bar entry of their own.
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2;
    handle_.reset(
        ::CreateWindowExA(0, ApplicationWindowClass, title_.c_str(),
                          WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x,
                          y, 0, 0, nullptr, nullptr, instance_, this));
    if (handle_) {
        taskbarButtonCreated_ = taskbarButtonCreatedMessage();
        allowTaskbarButtonCreated(handle_.get(), taskbarButtonCreated_);
        taskbar_.attach(handle_.get());
    }
}

std::string TApplication::Title() const {
    return title_;
}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    if (handle_) {
        ::SetWindowTextA(handle_.get(), title_.c_str());
    }
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    TForm* created = form.get();
    forms_.push_back(std::move(form));
    if (mainForm_ == nullptr) {
        mainForm_ = created;
    }
    created->DoCreate();
}

void TApplication::Run() {
    if (mainForm_ == nullptr || mainForm_->Handle() == nullptr) {
        return; // nothing the user could see or close
    }
    if (handle_) {
        ::ShowWindow(handle_.get(), SW_SHOWNOACTIVATE);
    }
    mainForm_->Show();
    while (!terminated_) {
        MSG msg;
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchOne(msg);
        } else {
            Idle();
        }
    }
    while (!forms_.empty()) {
        forms_.pop_back();
    }
    mainForm_ = nullptr;
}

bool TApplication::DispatchOne(MSG& msg) {
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    if (inputDropped_ && madeBefore(msg, inputSince_)) {
        return true; // made before what it would now reach
    }
    if (!IsFormNavigation(msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return true;
}

bool TApplication::IsFormNavigation(MSG& msg) {
    // Tab, Shift+Tab, Enter and Space work on a form as in a dialog: the dialog
    // manager moves the focus among its tab stops and presses the focused button.
    if (msg.hwnd == nullptr) {
        return false;
    }
    const HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
    const bool ours = std::any_of(forms_.begin(), forms_.end(),
                                  [root](const auto& form) { return form->Handle() == root; });
    return ours && root != nullptr && ::IsDialogMessageA(root, &msg) != FALSE;
}

void TApplication::Idle() {
    bool done = true;
    if (OnIdle) {
        OnIdle(this, done);
    }
    // The handler may have ended the run while it pumped messages itself.
    if (done && !terminated_) {
        ::WaitMessage();
    }
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!DispatchOne(msg)) {
            PassOnQuit(msg);
            return;
        }
    }
}

bool TApplication::ProcessMessagesWithoutInput() {
    constexpr UINT Answered = PM_QS_SENDMESSAGE | PM_QS_POSTMESSAGE | PM_QS_PAINT;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | Answered)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            return true;
        }
        ::DispatchMessageA(&msg);
    }
    return false;
}

void TApplication::SleepUntilAnswerable(DWORD ms) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_SENDMESSAGE | QS_POSTMESSAGE | QS_PAINT);
}

bool TApplication::ModalLoopAllowed() const {
    const bool stale = inputDropped_ &&
                       static_cast<LONG>(static_cast<DWORD>(::GetMessageTime()) - inputSince_) < 0;
    return !stale && (!MayEnterModalLoop || MayEnterModalLoop());
}

void TApplication::DropInput() {
    inputDropped_ = true;
    inputSince_ = messageClockNow();
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
        if (msg.message == WM_QUIT) {
            PassOnQuit(msg);
            return;
        }
    }
}

void TApplication::PassOnQuit(const MSG& msg) {
    ::PostQuitMessage(static_cast<int>(msg.wParam));
}

void TApplication::Terminate() {
    terminated_ = true;
    // Wakes Run's loop if it is waiting. No WM_QUIT: a modal box open at this
    // moment would take it as the end of its own loop and close unanswered.
    if (handle_) {
        ::PostMessageA(handle_.get(), WM_NULL, 0, 0);
    } else {
        ::PostThreadMessageA(::GetCurrentThreadId(), WM_NULL, 0, 0);
    }
}

LRESULT CALLBACK TApplication::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* app = windowOwner<TApplication>(hwnd, msg, lParam);
    if (app != nullptr && msg != 0 && msg == app->taskbarButtonCreated_) {
        app->taskbar_.buttonCreated();
        return 0;
    }
    if (app != nullptr) {
        // The task-bar entry's window menu belongs to this window.
        if (StartsModalLoop(msg, wParam) && !app->ModalLoopAllowed()) {
            return 0;
        }
        switch (msg) {
        case WM_CLOSE: // "Close window" on the task-bar entry
            if (app->mainForm_ != nullptr) {
                ::PostMessageA(app->mainForm_->Handle(), WM_CLOSE, 0, 0);
            }
            return 0;
        case WM_ACTIVATE:
            // The owner itself has nothing to use; hand activation to the main form.
            if (LOWORD(wParam) != WA_INACTIVE && app->mainForm_ != nullptr &&
                ::IsWindowVisible(app->mainForm_->Handle())) {
                ::SetActiveWindow(app->mainForm_->Handle());
                return 0;
            }
            break;
        default:
            break;
        }
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace qdx::vcl
