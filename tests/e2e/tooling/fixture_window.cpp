// A small window for the UI driver's own tests: labels, buttons that open message
// boxes and a progress bar. With --echo it is a console filter instead, for the
// child-process tests: each input line comes back as "echo: LINE"; "exit N" ends it.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fixture_ids.h"

namespace {

using namespace qdx::e2e::tooling::fixture;

// For a child window the menu parameter carries the control's id, which later comes back in
// WM_COMMAND and is what SetDlgItemTextW looks up.
HWND addControl(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
                int w, int h, int id) {
    return ::CreateWindowExW(0, cls, text, WS_CHILD | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             ::GetModuleHandleW(nullptr), nullptr);
}

// The chain stops at the first control that cannot be made. The false result becomes -1 from
// WM_CREATE, which makes CreateWindowExW return null, and the program exits with 3.
bool createControls(HWND hwnd) {
    const bool made =
        addControl(hwnd, L"STATIC", kLabelText, WS_VISIBLE, 10, 10, 300, 20, kLabel) &&
        addControl(hwnd, L"STATIC", L"hidden", 0, 10, 35, 100, 20, kHiddenLabel) &&
        addControl(hwnd, L"STATIC", L"result=none", WS_VISIBLE, 10, 60, 200, 20, kResultLabel) &&
        addControl(hwnd, L"BUTTON", L"Error box", WS_VISIBLE | BS_PUSHBUTTON, 10, 90, 100, 25,
                   kErrorBoxButton) &&
        addControl(hwnd, L"BUTTON", L"Question box", WS_VISIBLE | BS_PUSHBUTTON, 120, 90, 100, 25,
                   kQuestionBoxButton) &&
        addControl(hwnd, L"BUTTON", L"Plain box", WS_VISIBLE | BS_PUSHBUTTON, 230, 90, 100, 25,
                   kPlainBoxButton) &&
        addControl(hwnd, L"BUTTON", L"Disabled", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 10, 125,
                   100, 25, kDisabledButton) &&
        addControl(hwnd, L"BUTTON", L"Late box", WS_VISIBLE | BS_PUSHBUTTON, 120, 125, 100, 25,
                   kLateBoxButton) &&
        addControl(hwnd, L"BUTTON", L"Steps", WS_VISIBLE | BS_PUSHBUTTON, 230, 125, 100, 25,
                   kStepsButton);
    HWND bar = made
                   ? addControl(hwnd, PROGRESS_CLASSW, L"", WS_VISIBLE, 10, 160, 300, 16, kProgress)
                   : nullptr;
    if (!bar) {
        return false;
    }
    ::SendMessageW(bar, PBM_SETRANGE32, kProgressLow, kProgressHigh);
    ::SendMessageW(bar, PBM_SETPOS, kProgressPosition, 0);
    return true;
}

// Shows the box as soon as it is built and keeps its thread from the box's
// message loop a while longer.
LRESULT CALLBACK showBoxEarly(int code, WPARAM wp, LPARAM lp) {
    // This kind of hook runs after the window procedure has handled the message, so at
    // WM_INITDIALOG the box is already built. Sleeping here holds up the thread that would go on
    // to the box's loop.
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lp);
    if (code == HC_ACTION && call->message == WM_INITDIALOG) {
        ::ShowWindow(call->hwnd, SW_SHOW);
        ::Sleep(1500);
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

int lateBox(HWND hwnd) {
    ::Sleep(5500);
    // The thread id limits the hook to this thread, so no module handle is needed. It has to come
    // off once the box closes, or the boxes of the other buttons would be delayed as well.
    HHOOK hook =
        ::SetWindowsHookExW(WH_CALLWNDPROCRET, showBoxEarly, nullptr, ::GetCurrentThreadId());
    if (!hook) {
        // Shown as "result=-1", which no message box returns: a failed one gives 0 and a button
        // gives a positive id.
        return -1;
    }
    const int result = ::MessageBoxW(hwnd, kLateBoxText, kLateBoxCaption, MB_ICONERROR);
    ::UnhookWindowsHookEx(hook);
    return result;
}

// One step a tick, shown in the result label; after the last, the steps' box.
void nextStep(HWND hwnd, int& step) {
    // With kSteps at 3, the first three ticks show "step 1" to "step 3" and the fourth opens the
    // box, about 1000 ms after the click.
    if (step < kSteps) {
        ++step;
        const std::wstring text = L"step " + std::to_wstring(step);
        ::SetDlgItemTextW(hwnd, kResultLabel, text.c_str());
        return;
    }
    ::KillTimer(hwnd, kStepsButton);
    // The timer is stopped and the count reset before the box opens. The box runs a message loop
    // of its own, so a live timer would go on calling this function and open further boxes.
    step = 0;
    const int result = ::MessageBoxW(hwnd, kStepsBoxText, kStepsBoxCaption, MB_OK);
    const std::wstring text = L"result=" + std::to_wstring(result);
    ::SetDlgItemTextW(hwnd, kResultLabel, text.c_str());
}

// Each box's answer is shown so that a test sees which button closed it.
void showBox(HWND hwnd, int button) {
    int result = 0;
    switch (button) {
    case kErrorBoxButton:
        result = ::MessageBoxW(hwnd, kErrorBoxText, kErrorBoxCaption, MB_ICONERROR);
        break;
    case kQuestionBoxButton:
        // Without an owner the fixture window stays enabled while this box is open, unlike with
        // the other boxes.
        result = ::MessageBoxW(nullptr, kQuestionBoxText, kQuestionBoxCaption,
                               MB_OKCANCEL | MB_ICONINFORMATION);
        break;
    case kPlainBoxButton:
        result = ::MessageBoxW(hwnd, kPlainBoxText, kPlainBoxCaption, MB_YESNO);
        break;
    case kLateBoxButton:
        result = lateBox(hwnd);
        break;
    case kStepsButton:
        ::SetTimer(hwnd, kStepsButton, kStepMs, nullptr);
        // Nothing is shown yet: nextStep() writes the result after its own box has closed. The
        // button's id doubles as the timer's id, so another click replaces the running timer
        // rather than adding one.
        return;
    default:
        return;
    }
    // The number is the id of the button pressed: OK gives "result=1", Yes "result=6" and No
    // "result=7".
    const std::wstring text = L"result=" + std::to_wstring(result);
    ::SetDlgItemTextW(hwnd, kResultLabel, text.c_str());
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        return createControls(hwnd) ? 0 : -1;
    case WM_COMMAND:
        if (HIWORD(wp) == BN_CLICKED) {
            showBox(hwnd, LOWORD(wp));
        }
        return 0;
    case WM_TIMER:
        if (wp == kStepsButton) {
            // Static, because the count must last from one timer message to the next.
            static int step = 0;
            nextStep(hwnd, step);
        }
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(kExitCode);
        return 0;
    default:
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

int runWindow() {
    // The progress bar's class has to be registered before WM_CREATE makes the control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    WNDCLASSW cls{};
    cls.lpfnWndProc = windowProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour stands in for a brush only as its index plus one.
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kWindowClass;
    if (!::RegisterClassW(&cls)) {
        // The start-up failures 2 and 3 differ from kExitCode, so the exit code tells them from a
        // window that was closed.
        return 2;
    }
    HWND hwnd = ::CreateWindowExW(0, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, 50, 50, 360, 230,
                                  nullptr, nullptr, cls.hInstance, nullptr);
    if (!hwnd) {
        return 3;
    }
    ::ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    // GetMessageW returns 0 for the quit message and -1 for an error; both end the loop.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // Holds the value given to PostQuitMessage, so closing the window ends the program with
    // kExitCode.
    return static_cast<int>(msg.wParam);
}

int runEcho() {
    char line[512];
    // A line longer than 511 characters arrives in pieces, and each piece is echoed as a line of
    // its own.
    while (std::fgets(line, sizeof line, stdin)) {
        // Cuts at the first CR or LF. Without either, the index is that of the terminator, which
        // is just written again.
        line[std::strcspn(line, "\r\n")] = '\0';
        int code = 0;
        // "exit 42" ends the filter with code 42 and no echo, while "exit" without a number is
        // echoed like other text.
        if (std::sscanf(line, "exit %d", &code) == 1) {
            return code;
        }
        std::printf("echo: %s\n", line);
        // Output to a pipe is buffered in full, so without the flush a parent waiting for its
        // answer would not get it while the filter waits for more input.
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) {
        return runEcho();
    }
    return runWindow();
}
