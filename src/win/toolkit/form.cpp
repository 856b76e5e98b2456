#include "form.h"

#include <algorithm>

#include "application.h"
#include "control.h"
#include "dpi.h"
#include "dpi_scale.h"
#include "placement.h"
#include "window_owner.h"

namespace qdx::vcl {

namespace {

bool registerFormClass(HINSTANCE instance, const std::string& className, WNDPROC windowProc) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    if (::GetClassInfoExA(instance, className.c_str(), &wc)) {
        return true;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    // The form has no icon of its own: it shows the application's.
    wc.hIcon = ::LoadIconA(instance, "MAINICON");
    wc.hCursor = ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = className.c_str();
    return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

DWORD styleFor(const TFormDesign& design) {
    DWORD style = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (design.BorderStyle == TBorderStyle::bsSizeable) {
        style |= WS_THICKFRAME;
    }
    if ((design.BorderIcons & biSystemMenu) != 0) {
        style |= WS_SYSMENU;
        if ((design.BorderIcons & biMinimize) != 0) {
            style |= WS_MINIMIZEBOX;
        }
        if ((design.BorderIcons & biMaximize) != 0) {
            style |= WS_MAXIMIZEBOX;
        }
    }
    return style;
}

// The primary monitor's work area: where the task bar is not, and where the
// application's message boxes appear too.
ScreenRect primaryWorkArea() {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (primary == nullptr || !::GetMonitorInfoA(primary, &info)) {
        RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        return {work.left, work.top, work.right, work.bottom};
    }
    return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
}

// The window's origin for its outer size. Centring on the whole virtual desktop would
// put the window across a bezel, or off every monitor when they differ in size.
POINT originFor(const TFormDesign& design, int width, int height) {
    if (design.Position == TPosition::poDesktopCenter) {
        const ScreenRect placed = centreOnWorkArea(primaryWorkArea(), width, height);
        return {placed.left, placed.top};
    }
    return {design.Left, design.Top};
}

} // namespace

TForm::TForm(TApplication& application, const TFormDesign& design)
    : application_(application), designClientWidth_(design.ClientWidth),
      designClientHeight_(design.ClientHeight), dpi_(DesignDpi), color_(design.Color),
      font_(design.Font) {
    if ((design.Color & clSystemColor) != 0) {
        brush_ = ::GetSysColorBrush(static_cast<int>(design.Color & 0xFFu));
    } else {
        ownBrush_.reset(::CreateSolidBrush(design.Color));
        brush_ = ownBrush_.get();
    }
    if (!registerFormClass(application.Instance(), design.ClassName, &TForm::WindowProc)) {
        fontHandle_ = createFontHandle(font_, dpi_);
        return; // no window: every control stays without one too
    }

    const DWORD style = styleFor(design);
    RECT frame{0, 0, design.ClientWidth, design.ClientHeight};
    if (!::AdjustWindowRectEx(&frame, style, FALSE, 0)) {
        frame = {0, 0, design.ClientWidth, design.ClientHeight};
    }
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    POINT origin = originFor(design, width, height);
    handle_.reset(::CreateWindowExA(0, design.ClassName.c_str(), design.Caption.c_str(), style,
                                    origin.x, origin.y, width, height, application.Handle(),
                                    nullptr, application.Instance(), this));
    if (handle_) {
        // Only the window knows the monitor it is on, and so its dpi.
        dpi_ = windowDpi(handle_.get());
    }
    fontHandle_ = createFontHandle(font_, dpi_);
    if (!handle_) {
        return;
    }
    // The frame may come out thicker than the estimate (a wrapped caption, another
    // theme), and the client area is scaled to the window's dpi: correct by what the
    // client area really is.
    RECT client{};
    const int clientWidth = Scale(design.ClientWidth);
    const int clientHeight = Scale(design.ClientHeight);
    if (::GetClientRect(handle_.get(), &client) &&
        (client.right != clientWidth || client.bottom != clientHeight)) {
        width += clientWidth - client.right;
        height += clientHeight - client.bottom;
        origin = originFor(design, width, height);
        ::SetWindowPos(handle_.get(), nullptr, origin.x, origin.y, width, height,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TForm::~TForm() {
    // The derived form is gone already: none of its handlers may run any more.
    handlers_.clear();
    OnCreate = {};
    handle_.reset();
}

std::string TForm::Caption() const {
    if (!handle_) {
        return {};
    }
    const int length = ::GetWindowTextLengthA(handle_.get());
    std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    const int copied = ::GetWindowTextA(handle_.get(), text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

void TForm::SetCaption(const std::string& caption) {
    if (handle_) {
        ::SetWindowTextA(handle_.get(), caption.c_str());
    }
}

int TForm::Scale(int designed) const {
    return scaleToDpi(designed, dpi_);
}

void TForm::ChangeScale(int dpi) {
    if (dpi <= 0 || dpi == dpi_) {
        return;
    }
    dpi_ = dpi;
    // The old font stays alive until every control has taken the new one.
    qdx::win::unique_hfont previous = std::move(fontHandle_);
    fontHandle_ = createFontHandle(font_, dpi_);
    for (TControl* control : controls_) {
        control->ChangeScale();
    }
    previous.reset();
    FitClientArea();
}

void TForm::FitClientArea() {
    RECT client{};
    RECT window{};
    const HWND hwnd = handle_.get();
    if (!::GetClientRect(hwnd, &client) || !::GetWindowRect(hwnd, &window)) {
        return;
    }
    const int dx = Scale(designClientWidth_) - client.right;
    const int dy = Scale(designClientHeight_) - client.bottom;
    if (dx != 0 || dy != 0) {
        ::SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left + dx,
                       window.bottom - window.top + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

int TForm::ClientWidth() const {
    RECT client{};
    return handle_ && ::GetClientRect(handle_.get(), &client) ? client.right : 0;
}

int TForm::ClientHeight() const {
    RECT client{};
    return handle_ && ::GetClientRect(handle_.get(), &client) ? client.bottom : 0;
}

void TForm::Show() {
    if (handle_) {
        ::ShowWindow(handle_.get(), SW_SHOWNORMAL);
        ::UpdateWindow(handle_.get());
    }
}

void TForm::FocusControl(const TControl& control) {
    const HWND target = control.Handle();
    if (!CanTakeFocus(target)) {
        return;
    }
    lastFocus_ = target;
    // Focusing a window of an inactive form would activate it, taking the user
    // away from whatever they went to meanwhile.
    if (::GetActiveWindow() == handle_.get()) {
        ::SetFocus(target);
    }
}

void TForm::Close() {
    if (application_.MainForm() == this) {
        // The window and its controls live on until Run's loop has ended.
        application_.Terminate();
    } else if (handle_) {
        ::ShowWindow(handle_.get(), SW_HIDE);
    }
}

void TForm::DoCreate() {
    if (OnCreate) {
        OnCreate(this);
    }
}

void TForm::AddControl(TControl* control) {
    controls_.push_back(control);
}

void TForm::RemoveControl(TControl* control) {
    std::erase(controls_, control);
}

TControl* TForm::FindControl(HWND hwnd) const {
    if (hwnd == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [hwnd](const TControl* c) { return c->Handle() == hwnd; });
    return found != controls_.end() ? *found : nullptr;
}

bool TForm::CanTakeFocus(HWND control) const {
    return control != nullptr && ::GetParent(control) == handle_.get() &&
           (::GetWindowLongPtrA(control, GWL_STYLE) & WS_TABSTOP) != 0 &&
           ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

void TForm::RestoreFocus() {
    const HWND hwnd = handle_.get();
    HWND target = lastFocus_;
    if (!CanTakeFocus(target)) {
        target = ::GetNextDlgTabItem(hwnd, nullptr, FALSE);
    }
    if (CanTakeFocus(target)) {
        ::SetFocus(target);
    } else if (::GetFocus() != hwnd) {
        // Keys still reach the form, so Tab finds a control enabled later.
        ::SetFocus(hwnd);
    }
}

HWND TForm::NextTabStop(WPARAM wParam, LPARAM lParam) const {
    const HWND hwnd = handle_.get();
    if (lParam != 0) {
        return CanTakeFocus(reinterpret_cast<HWND>(wParam)) ? reinterpret_cast<HWND>(wParam)
                                                            : nullptr;
    }
    const bool previous = wParam != 0;
    const HWND focus = ::GetFocus();
    if (focus != hwnd && ::GetParent(focus) == hwnd) {
        const HWND next = ::GetNextDlgTabItem(hwnd, focus, previous);
        return CanTakeFocus(next) ? next : nullptr;
    }
    // From the form itself: the first tab stop, or the last one going backwards.
    const HWND first = ::GetWindow(hwnd, GW_CHILD);
    HWND child = previous && first != nullptr ? ::GetWindow(first, GW_HWNDLAST) : first;
    while (child != nullptr && !CanTakeFocus(child)) {
        child = ::GetWindow(child, previous ? GW_HWNDPREV : GW_HWNDNEXT);
    }
    return child;
}

LRESULT TForm::DefaultButtonId() const {
    // As in a dialog, the focused push button is the default one, so Enter presses
    // it; with the focus anywhere else there is none and Enter does nothing.
    const HWND focus = ::GetFocus();
    if (focus != nullptr && ::GetParent(focus) == handle_.get() &&
        (::SendMessageA(focus, WM_GETDLGCODE, 0, 0) &
         (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        return MAKELRESULT(::GetDlgCtrlID(focus), DC_HASDEFID);
    }
    return 0;
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto handler = handlers_.find(msg);
    if (handler != handlers_.end() && handler->second) {
        TMessage message{msg, wParam, lParam, 0};
        handler->second(message);
        return message.Result;
    }
    const HWND hwnd = handle_.get();
    if (StartsModalLoop(msg, wParam) && !application_.ModalLoopAllowed()) {
        return 0;
    }
    switch (msg) {
    case WM_CLOSE:
        Close();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            // A box or another program takes over: remember where the user was.
            const HWND focus = ::GetFocus();
            lastFocus_ = focus != nullptr && ::GetParent(focus) == hwnd ? focus : nullptr;
        } else if (HIWORD(wParam) == 0) { // not while minimised
            RestoreFocus();
        }
        return 0;
    case WM_SETFOCUS:
        // The form keeps the focus itself only while no control can take it.
        if (CanTakeFocus(lastFocus_)) {
            ::SetFocus(lastFocus_);
        } else if (const HWND first = ::GetNextDlgTabItem(hwnd, nullptr, FALSE);
                   CanTakeFocus(first)) {
            ::SetFocus(first);
        }
        return 0;
    case DM_GETDEFID:
        return DefaultButtonId();
    case WM_GETDLGCODE:
        // Only asked while the form holds the focus itself: see WM_KEYDOWN.
        return DLGC_WANTTAB;
    case WM_KEYDOWN:
        // Wine's dialog manager finds no previous tab stop from the form itself, so
        // Shift+Tab would be lost: move the focus as a dialog is told to.
        if (wParam == VK_TAB) {
            ::SendMessageA(hwnd, WM_NEXTDLGCTL, (::GetKeyState(VK_SHIFT) & 0x8000) != 0, FALSE);
            return 0;
        }
        break;
    case WM_NEXTDLGCTL:
        if (const HWND next = NextTabStop(wParam, lParam)) {
            ::SetFocus(next);
        }
        return 0;
    case WM_ERASEBKGND: {
        RECT client{};
        if (::GetClientRect(hwnd, &client) && brush_ != nullptr) {
            ::FillRect(reinterpret_cast<HDC>(wParam), &client, brush_);
            return 1;
        }
        break;
    }
    case WM_CTLCOLORSTATIC:
        if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam))) {
            if (const HBRUSH brush = control->CtlColor(reinterpret_cast<HDC>(wParam))) {
                return reinterpret_cast<LRESULT>(brush);
            }
        }
        break;
    case WM_SYSCOLORCHANGE:
        // Only top-level windows hear of a new scheme; common controls such as the
        // classic progress bar keep their old colours unless told.
        for (const TControl* control : controls_) {
            if (control->Handle() != nullptr) {
                ::SendMessageA(control->Handle(), WM_SYSCOLORCHANGE, wParam, lParam);
            }
        }
        return 0;
    case WM_COMMAND:
        if (TControl* control = FindControl(reinterpret_cast<HWND>(lParam))) {
            control->Command(HIWORD(wParam));
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (TControl* control = FindControl(item->hwndItem)) {
            control->DrawItem(*item);
            return TRUE;
        }
        break;
    }
    case WmGetDpiScaledSize: {
        // Answered, Windows suggests the size the scaled design needs with its frame
        // at the new dpi, and the window is resized once; unanswered, the frame is
        // scaled linearly and FitClientArea resizes it a second time.
        const int dpi = static_cast<int>(wParam);
        auto* size = reinterpret_cast<SIZE*>(lParam);
        const SIZE client{scaleToDpi(designClientWidth_, dpi),
                          scaleToDpi(designClientHeight_, dpi)};
        return size != nullptr && windowSizeAtDpi(hwnd, client, dpi, *size) ? TRUE : FALSE;
    }
    case WM_DPICHANGED: {
        // Windows' suggested rectangle keeps the window where the user moved it.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        if (suggested != nullptr) {
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
        ChangeScale(HIWORD(wParam));
        return 0;
    }
    case WM_SYSCOMMAND:
        // Minimising the main form minimises the task-bar owner, which hides the form
        // with it; restoring the entry brings both back.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && application_.MainForm() == this &&
            application_.Handle() != nullptr) {
            ::ShowWindow(application_.Handle(), SW_MINIMIZE);
            return 0;
        }
        break;
    default:
        break;
    }
    return ::DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TForm::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* form = windowOwner<TForm>(hwnd, msg, lParam);
    // Messages sent while CreateWindowEx runs arrive before handle_ is set.
    if (form == nullptr || form->handle_.get() != hwnd) {
        return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return form->WndProc(msg, wParam, lParam);
}

} // namespace qdx::vcl
