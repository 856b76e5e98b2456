#pragma once
// The object a window procedure serves: taken from CreateWindowEx's last parameter
// at WM_NCCREATE and forgotten at WM_NCDESTROY, so no message after that reaches it.
#include <windows.h>

namespace qdx::vcl {

template <typename T> T* windowOwner(HWND hwnd, UINT msg, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return nullptr;
    }
    return reinterpret_cast<T*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

} // namespace qdx::vcl
