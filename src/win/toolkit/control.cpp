#include "control.h"

#include "application.h"
#include "form.h"

namespace qdx::vcl {

TControl::TControl(TForm& parent, int id, const char* windowClass, DWORD style,
                   const TBounds& bounds, const std::string& text)
    : parent_(parent), id_(id), design_(bounds) {
    if (parent.Handle() != nullptr) {
        handle_.reset(::CreateWindowExA(
            0, windowClass, text.c_str(), WS_CHILD | style, parent.Scale(bounds.Left),
            parent.Scale(bounds.Top), parent.Scale(bounds.Width), parent.Scale(bounds.Height),
            parent.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
            parent.Application().Instance(), nullptr));
    }
    // Without a window the control stays inert: every operation checks for one.
    parent_.AddControl(this);
}

TControl::~TControl() {
    parent_.RemoveControl(this);
    handle_.reset();
}

bool TControl::Visible() const {
    return handle_ && (::GetWindowLongPtrA(handle_.get(), GWL_STYLE) & WS_VISIBLE) != 0;
}

void TControl::SetVisible(bool visible) {
    if (handle_) {
        ::ShowWindow(handle_.get(), visible ? SW_SHOW : SW_HIDE);
    }
}

bool TControl::Enabled() const {
    return handle_ && ::IsWindowEnabled(handle_.get()) != FALSE;
}

void TControl::SetEnabled(bool enabled) {
    if (handle_) {
        const bool hadFocus = ::GetFocus() == handle_.get();
        ::EnableWindow(handle_.get(), enabled ? TRUE : FALSE);
        // A disabled window leaves the focus with nobody, and then no key reaches
        // the form: give it to the form, where Tab can find the next control.
        if (!enabled && hadFocus) {
            ::SetFocus(parent_.Handle());
        }
    }
}

TBounds TControl::Bounds() const {
    RECT rc{};
    if (!handle_ || !::GetWindowRect(handle_.get(), &rc)) {
        return {};
    }
    // Two points: the screen rectangle in the form's client coordinates.
    ::MapWindowPoints(HWND_DESKTOP, parent_.Handle(), reinterpret_cast<POINT*>(&rc), 2);
    return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
}

void TControl::PlaceScaled() {
    if (handle_) {
        ::SetWindowPos(handle_.get(), nullptr, parent_.Scale(design_.Left),
                       parent_.Scale(design_.Top), parent_.Scale(design_.Width),
                       parent_.Scale(design_.Height), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TControl::SetFontHandle(HFONT font) {
    if (handle_ && font != nullptr) {
        ::SendMessageA(handle_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

} // namespace qdx::vcl
