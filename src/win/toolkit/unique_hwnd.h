#pragma once
// A window owned by the object that created it: destroyed exactly once.
#include <windows.h>

#include "unique_any.h"

namespace qdx::vcl {

struct hwnd_traits {
    using type = HWND;
    static type empty() noexcept { return nullptr; }
    static bool is_valid(type h) noexcept { return h != nullptr; }
    static void close(type h) noexcept {
        if (::IsWindow(h)) {
            ::DestroyWindow(h);
        }
    }
};

using unique_hwnd = qdx::win::unique_any<hwnd_traits>;

} // namespace qdx::vcl
