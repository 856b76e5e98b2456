#pragma once
// Reads and drives the windows of other processes on the same desktop, for the
// end-to-end tests and the uidriver command line. Every message that could reach a
// window whose thread is busy (a modal box, a blocking read) is either posted or
// sent with a timeout, so the driver itself never hangs.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::uidrive {

using std::chrono::milliseconds;

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);

// How long a sent message may wait for a busy window before the read gives up.
inline constexpr milliseconds kSendTimeout{2000};
// How long a box that is on screen may take to answer before it is read anyway.
inline constexpr milliseconds kBoxBuiltTimeout{30000};

// --- windows -------------------------------------------------------------------

struct WindowInfo {
    HWND hwnd = nullptr;
    std::wstring caption;
    std::wstring className;
    DWORD pid = 0;
    bool visible = false;
    bool enabled = false;
};

std::wstring windowClass(HWND hwnd);
DWORD windowProcess(HWND hwnd);
WindowInfo describeWindow(HWND hwnd);

// Top-level windows, in Z order; pid 0 means every process.
std::vector<WindowInfo> topLevelWindows(DWORD pid = 0);

// A top-level window whose caption is exactly `title` (and whose class is
// `className` when that is not empty), of process `pid` when it is not 0.
// Visible windows are preferred to hidden ones of the same title.
HWND findTopLevel(std::wstring_view title, DWORD pid = 0, std::wstring_view className = {});
HWND waitForTopLevel(std::wstring_view title, milliseconds timeout, DWORD pid = 0,
                     std::wstring_view className = {});

// Polls `probe` every 20 ms until it returns true or the time is up.
template <typename Probe> bool waitUntil(Probe probe, milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (probe()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        ::Sleep(20);
    }
}

// --- controls ------------------------------------------------------------------

// The text by WM_GETTEXT. When the window's thread does not answer in time (it is
// blocked in a synchronous call), the text the window manager holds for it is
// returned instead: a control's text set by WM_SETTEXT is the same.
std::optional<std::wstring> windowText(HWND hwnd);

struct ControlState {
    HWND hwnd = nullptr;
    std::wstring className;
    std::wstring text;
    bool visible = false; // the control's own WS_VISIBLE, as IsWindowVisible sees it
    bool enabled = false;
};

// nullopt when the parent has no child with that id or its text cannot be read.
std::optional<ControlState> readControl(HWND parent, int id);

struct ProgressState {
    int position = 0;
    int low = 0;
    int high = 0;
};

// PBM_GETPOS and PBM_GETRANGE; nullopt when the control is absent or does not answer.
std::optional<ProgressState> readProgress(HWND parent, int id);

// --- message boxes ---------------------------------------------------------------

enum class IconKind { none, error, information, other };
std::string_view iconKindName(IconKind kind);

struct MessageBoxInfo {
    HWND hwnd = nullptr;
    DWORD pid = 0;
    std::wstring caption;
    std::wstring text;
    std::vector<int> buttons; // IDOK, IDCANCEL, ... present and visible, ascending
    IconKind icon = IconKind::none;
    HWND owner = nullptr;
};

// A visible dialog of class #32770 that has a message text (static id 0xFFFF);
// with a caption when `caption` is given, of process `pid` when it is not 0.
HWND findMessageBox(std::optional<std::wstring_view> caption = std::nullopt, DWORD pid = 0);
HWND waitForMessageBox(milliseconds timeout,
                       std::optional<std::wstring_view> caption = std::nullopt, DWORD pid = 0);
// Waits until the box's thread answers (up to kBoxBuiltTimeout), then reads it;
// nullopt when it closed or does not answer.
std::optional<MessageBoxInfo> readMessageBox(HWND box);
std::string_view buttonName(int id); // "OK", "CANCEL", ...; empty for unknown ids

// Compares the icon a box shows with the system's error and information icons.
IconKind messageBoxIcon(HWND box);

// Posts WM_COMMAND(id, BN_CLICKED) to the box, as its button would.
bool pressButton(HWND box, int id);
inline bool pressOk(HWND box) {
    return pressButton(box, IDOK);
}
inline bool pressCancel(HWND box) {
    return pressButton(box, IDCANCEL);
}

// --- actions -------------------------------------------------------------------

// Posts BM_CLICK to the button `id` of `parent`; a handler that opens a modal box
// runs without blocking the driver.
bool clickButton(HWND parent, int id);
// Posts WM_CLOSE.
bool closeWindow(HWND hwnd);
// True once the window's thread has answered two messages sent one after the other:
// it is back in its message loop, and what was queued before the first (a repaint)
// has had its turn. False when it does not answer within `timeout`.
bool settle(HWND hwnd, milliseconds timeout = kSendTimeout);

struct OwnerInfo {
    HWND owner = nullptr; // nullptr when the window has no owner
    std::wstring caption;
    std::wstring className;
};
OwnerInfo ownerOf(HWND hwnd);

// --- paths and screenshots ---------------------------------------------------------

// "/a/b" -> "Z:\a\b" (the drive Wine maps to the Unix root).
std::wstring winePathFromUnix(std::string_view unixPath);
// The Unix path of a Windows path, through Wine's own mapping; nullopt outside Wine.
std::optional<std::string> unixPathFromWindows(std::wstring_view windowsPath);

// Grabs the whole X screen into a PNG through ImageMagick's import, run as a Unix
// program. `pngPath` is a Unix path or a Windows path; an existing file is replaced.
// Returns an error text, or nullopt once the complete PNG is there.
std::optional<std::string> screenshot(const std::string& pngPath,
                                      milliseconds timeout = std::chrono::seconds(20));

// --- pixels ------------------------------------------------------------------------------

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> bits; // 32-bit BGRA, top-down
    bool operator==(const Pixels&) const = default;
};

// The pixels of `bitmap`, which no DC may have selected; nullopt when unreadable.
std::optional<Pixels> bitmapPixels(HDC dc, HBITMAP bitmap);

} // namespace qdx::uidrive
