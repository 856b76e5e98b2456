#pragma once
// Owns one Windows resource and frees it exactly once, the way WIL's unique_any
// does. Each traits type says what "empty" is and how to free.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <utility>

namespace qdx::win {

template <typename Traits> class unique_any {
  public:
    using pointer = typename Traits::type;

    unique_any() noexcept = default;
    explicit unique_any(pointer value) noexcept : value_(value) {}
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    ~unique_any() { reset(); }

    pointer get() const noexcept { return value_; }
    bool is_valid() const noexcept { return Traits::is_valid(value_); }
    explicit operator bool() const noexcept { return is_valid(); }

    pointer release() noexcept { return std::exchange(value_, Traits::empty()); }

    void reset(pointer value = Traits::empty()) noexcept {
        const pointer old = std::exchange(value_, value);
        if (Traits::is_valid(old)) {
            Traits::close(old);
        }
    }

    // For out-parameters: frees what is held, then lends the slot.
    pointer* put() noexcept {
        reset();
        return &value_;
    }

  private:
    pointer value_ = Traits::empty();
};

// Kernel handles whose "none" is 0 (CreateMutex, process and thread handles).
struct handle_null_traits {
    using type = HANDLE;
    static type empty() noexcept { return nullptr; }
    static bool is_valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::CloseHandle(h); }
};

// Handles whose "none" is INVALID_HANDLE_VALUE (CreateFile, pipes, FindFirstFile).
template <auto Free> struct invalid_handle_traits {
    using type = HANDLE;
    static type empty() noexcept { return INVALID_HANDLE_VALUE; }
    static bool is_valid(type h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { Free(h); }
};
using handle_invalid_traits = invalid_handle_traits<&::CloseHandle>;

// Resources whose "none" is null and that one call frees.
template <typename T, auto Free> struct null_traits {
    using type = T;
    static type empty() noexcept { return nullptr; }
    static bool is_valid(type h) noexcept { return h != nullptr; }
    static void close(type h) noexcept { Free(h); }
};

using hmodule_traits = null_traits<HMODULE, &::FreeLibrary>;
template <typename T> using gdi_object_traits = null_traits<T, &::DeleteObject>;
using hkey_traits = null_traits<HKEY, &::RegCloseKey>;
// Memory the system allocated for the caller with LocalAlloc (security descriptors).
using hlocal_traits = null_traits<HLOCAL, &::LocalFree>;
// A string the system allocated for the caller with CoTaskMemAlloc (known folders).
using cotaskmem_string_traits = null_traits<PWSTR, &::CoTaskMemFree>;

// A window destroyed by its owner, once; a window already gone is left alone.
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

// A device context borrowed from a window (GetDC) goes back to that window.
struct window_dc {
    HWND window = nullptr;
    HDC dc = nullptr;
};
struct window_dc_traits {
    using type = window_dc;
    static type empty() noexcept { return {}; }
    static bool is_valid(const type& h) noexcept { return h.dc != nullptr; }
    static void close(const type& h) noexcept { ::ReleaseDC(h.window, h.dc); }
};

// An object selected into a device context: the one it replaced is put back.
struct selected_object {
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;
};
struct selected_object_traits {
    using type = selected_object;
    static type empty() noexcept { return {}; }
    static bool is_valid(const type& h) noexcept {
        return h.dc != nullptr && h.previous != nullptr && h.previous != HGDI_ERROR;
    }
    static void close(const type& h) noexcept { ::SelectObject(h.dc, h.previous); }
};

using unique_handle = unique_any<handle_null_traits>;
using unique_hfile = unique_any<handle_invalid_traits>;
using unique_hmodule = unique_any<hmodule_traits>;
using unique_hfont = unique_any<gdi_object_traits<HFONT>>;
using unique_hbitmap = unique_any<gdi_object_traits<HBITMAP>>;
using unique_hbrush = unique_any<gdi_object_traits<HBRUSH>>;
using unique_hkey = unique_any<hkey_traits>;
using unique_hlocal = unique_any<hlocal_traits>;
using unique_cotaskmem_string = unique_any<cotaskmem_string_traits>;
using unique_hwnd = unique_any<hwnd_traits>;
using unique_hfind = unique_any<invalid_handle_traits<&::FindClose>>;
// A memory device context (CreateCompatibleDC).
using unique_hdc = unique_any<null_traits<HDC, &::DeleteDC>>;
using unique_window_dc = unique_any<window_dc_traits>;
using unique_select = unique_any<selected_object_traits>;
using unique_hdevnotify = unique_any<null_traits<HDEVNOTIFY, &::UnregisterDeviceNotification>>;
// A C stream (the simulator's event log).
using unique_file = unique_any<null_traits<std::FILE*, &std::fclose>>;

// The window's device context (the screen's for null); empty when none is given.
inline unique_window_dc getDc(HWND window) noexcept {
    return unique_window_dc(window_dc{window, ::GetDC(window)});
}

// Selects `object` into `dc` until the owner ends; empty when the selection failed.
inline unique_select selectObject(HDC dc, HGDIOBJ object) noexcept {
    return unique_select(selected_object{dc, ::SelectObject(dc, object)});
}

} // namespace qdx::win
