/*
 * Inspects and operates windows of other processes: finds top-level windows and message boxes,
 * reads their text, controls and icons, posts clicks and closes, and has the screen saved as a
 * PNG. Handles come from enumerating the desktop, are filtered by process, class and caption, and
 * are then queried with messages that carry a timeout, so a busy program does not hold the caller
 * up for good. The waitFor functions repeat the matching find function through waitUntil. Nothing
 * is kept between calls, so a result is a snapshot that may already be out of date.
 */
#include "uidrive.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cwctype>

#include "unique_any.h"

namespace qdx::uidrive {
namespace {

using win::unique_handle;

// The id of the control that holds a message box's text; its presence tells a message box from
// other dialogs.
constexpr int kMessageTextId = 0xFFFF;
// Generous: a loaded machine may take seconds to paint a new box; a match ends the wait.
constexpr milliseconds kIconSettleTime{5000};

// Exact and case-sensitive: a caption must match in full.
bool sameText(std::wstring_view a, std::wstring_view b) {
    return a == b;
}

bool sameClass(std::wstring_view a, std::wstring_view b) {
    // Sizes are compared first because std::equal takes its length from a alone and would read
    // past the end of a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// SendMessageTimeout that treats "no answer in time" as failure.
std::optional<LRESULT> sendWithTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The answer lands here while the return value only tells whether one came, so an answer of 0
    // stays distinct from a failure.
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(hwnd, msg, wp, lp, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               static_cast<UINT>(kSendTimeout.count()), &result)) {
        return std::nullopt;
    }
    return static_cast<LRESULT>(result);
}

BOOL CALLBACK collectWindow(HWND hwnd, LPARAM list) {
    // The pointer stays valid because both enumerations finish before the function that owns the
    // vector returns. TRUE asks for the next window.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

// EnumChildWindows also descends into children of children, so a caller that wants direct children
// must check the parent, as messageBoxIcon does.
std::vector<HWND> childWindows(HWND parent) {
    std::vector<HWND> children;
    ::EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::vector<HWND> allTopLevel() {
    std::vector<HWND> windows;
    ::EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool isIconStatic(HWND hwnd) {
    // The static's type is a number in the low style bits, not a flag, so the masked value is
    // compared as a whole.
    return sameClass(windowClass(hwnd), L"Static") &&
           (::GetWindowLongW(hwnd, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

HWND messageTextControl(HWND box) {
    if (HWND text = ::GetDlgItem(box, kMessageTextId)) {
        return text;
    }
    return nullptr;
}

// --- icon comparison ---------------------------------------------------------------

// Colour and mask planes of an icon; nullopt when this process cannot read it.
std::optional<std::pair<Pixels, Pixels>> iconPlanes(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) {
        return std::nullopt;
    }
    // GetIconInfo creates both bitmaps for the caller to delete; the wrappers do that on every
    // return path.
    win::unique_hbitmap color(info.hbmColor);
    win::unique_hbitmap mask(info.hbmMask);
    const win::unique_window_dc screenDc = win::getDc(nullptr);
    if (!screenDc) {
        return std::nullopt;
    }
    const HDC screen = screenDc.get().dc;
    auto maskPixels = mask ? bitmapPixels(screen, mask.get()) : std::nullopt;
    // A monochrome icon has no colour bitmap and keeps both its images in the mask, so an empty
    // colour plane is a success, while a missing mask is not.
    auto colorPixels = color ? bitmapPixels(screen, color.get()) : std::optional<Pixels>(Pixels{});
    if (!maskPixels || !colorPixels) {
        return std::nullopt;
    }
    return std::pair{*colorPixels, *maskPixels};
}

// Draws into a screen-compatible bitmap of `width` x `height` with `draw(dc, screen)` and
// returns its pixels without the alpha byte; nothing when any step fails.
template <typename Draw> std::optional<Pixels> offscreenPixels(int width, int height, Draw draw) {
    const win::unique_window_dc screenDc = win::getDc(nullptr);
    if (!screenDc) {
        return std::nullopt;
    }
    const HDC screen = screenDc.get().dc;
    const win::unique_hdc memory(::CreateCompatibleDC(screen));
    if (!memory) {
        return std::nullopt;
    }
    const HDC mem = memory.get();
    // Compatible with the screen, not with mem: a new memory DC holds a monochrome bitmap, and one
    // made to match it would lose the colours.
    win::unique_hbitmap bitmap(::CreateCompatibleBitmap(screen, width, height));
    if (!bitmap) {
        return std::nullopt;
    }
    BOOL drawn = FALSE;
    {
        // The bitmap is put back out of the DC before its pixels are read.
        const win::unique_select selected = win::selectObject(mem, bitmap.get());
        drawn = selected && draw(mem, screen);
    }
    if (!drawn) {
        return std::nullopt;
    }
    auto pixels = bitmapPixels(mem, bitmap.get());
    if (pixels) {
        // GDI drawing leaves no dependable value in the top byte; uncleared, it could make two
        // equal pictures compare as different.
        for (auto& p : pixels->bits) {
            p &= 0x00FFFFFF;
        }
    }
    return pixels;
}

// What the icon static shows, read back from the screen: Wine lets no process
// read the bits of another's icon, but every window ends on the one screen.
std::optional<Pixels> screenPixels(HWND control) {
    RECT rc{};
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    if (!::GetClientRect(control, &rc) || rc.right <= 0 || rc.bottom <= 0) {
        return std::nullopt;
    }
    POINT origin{0, 0};
    if (!::ClientToScreen(control, &origin)) {
        return std::nullopt;
    }
    return offscreenPixels(rc.right, rc.bottom, [&](HDC mem, HDC screen) {
        // This copies what is visible at that place, so a window lying over the control is
        // captured with it.
        return ::BitBlt(mem, 0, 0, rc.right, rc.bottom, screen, origin.x, origin.y, SRCCOPY);
    });
}

// The reference icon drawn the way a static draws it, on the background the
// captured image shows in its top-left corner (icons leave their corners clear).
std::optional<Pixels> renderedIcon(HICON icon, const Pixels& like) {
    if (like.bits.empty()) {
        return std::nullopt;
    }
    const std::uint32_t corner = like.bits.front();
    return offscreenPixels(like.width, like.height, [&](HDC mem, HDC /*screen*/) {
        // A pixel holds red in its third byte, a COLORREF in its lowest: corner 0x00112233 gives
        // RGB(0x11, 0x22, 0x33), which is 0x00332211.
        win::unique_hbrush brush(
            ::CreateSolidBrush(RGB((corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF)));
        RECT all{0, 0, like.width, like.height};
        ::FillRect(mem, &all, brush.get());
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, so it is not
        // scaled to the captured area.
        return ::DrawIconEx(mem, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    });
}

// A PNG ends with its IEND chunk: a file that has it is written out.
bool isCompletePng(const std::wstring& path) {
    // Full sharing lets the file be opened while its writer still has it open. A file that is not
    // there yet counts as incomplete.
    win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // The minimum size also keeps the seek from going before the start of the file: a file of 100
    // bytes is read from offset 92.
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart < 20) {
        return false;
    }
    constexpr std::array<unsigned char, 8> iend{'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::array<unsigned char, 8> tail{};
    LARGE_INTEGER at{};
    at.QuadPart = size.QuadPart - static_cast<LONGLONG>(tail.size());
    DWORD got = 0;
    return ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
           ::ReadFile(file.get(), tail.data(), static_cast<DWORD>(tail.size()), &got, nullptr) &&
           got == tail.size() && tail == iend;
}

} // namespace

// GetDIBits requires that the bitmap is not selected into a DC during this call; offscreenPixels
// ends its selection first for that reason.
std::optional<Pixels> bitmapPixels(HDC dc, HBITMAP bitmap) {
    BITMAP bm{};
    if (!::GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        return std::nullopt;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for the top row first. renderedIcon depends on it when it takes the
    // first element as the top-left corner.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits per pixel rows have no padding: in a 32 x 32 bitmap the pixel at x = 2, y = 1 has
    // index 1 * 32 + 2 = 34.
    Pixels pixels{bm.bmWidth, bm.bmHeight,
                  std::vector<std::uint32_t>(static_cast<size_t>(bm.bmWidth) * bm.bmHeight)};
    // The return value is the number of rows copied, so a partial read is rejected like a failed
    // one.
    if (::GetDIBits(dc, bitmap, 0, bm.bmHeight, pixels.bits.data(), &info, DIB_RGB_COLORS) !=
        bm.bmHeight) {
        return std::nullopt;
    }
    return pixels;
}

// --- text ----------------------------------------------------------------------------

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    // If measuring failed, n is 0 and the caller gets an empty string, with no other sign of the
    // error.
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                              nullptr, nullptr);
    }
    return out;
}

std::wstring fromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // The input length is in bytes, the result in UTF-16 units: the four bytes of U+1F600 give n =
    // 2.
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n);
    }
    return out;
}

// --- windows ---------------------------------------------------------------------------

std::wstring windowClass(HWND hwnd) {
    std::array<wchar_t, 256> name{};
    const int n = ::GetClassNameW(hwnd, name.data(), static_cast<int>(name.size()));
    // A failed call gives an empty name, so a window that has just gone fails any comparison with
    // a real class name.
    return std::wstring(name.data(), static_cast<size_t>(std::max(n, 0)));
}

DWORD windowProcess(HWND hwnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

WindowInfo describeWindow(HWND hwnd) {
    WindowInfo info;
    info.hwnd = hwnd;
    // An unreadable caption becomes an empty one here, so the two cannot be told apart in the
    // result.
    info.caption = windowText(hwnd).value_or(L"");
    info.className = windowClass(hwnd);
    info.pid = windowProcess(hwnd);
    info.visible = ::IsWindowVisible(hwnd) != FALSE;
    info.enabled = ::IsWindowEnabled(hwnd) != FALSE;
    return info;
}

std::vector<WindowInfo> topLevelWindows(DWORD pid) {
    std::vector<WindowInfo> result;
    for (HWND hwnd : allTopLevel()) {
        // A pid of 0 selects the windows of every process.
        if (pid == 0 || windowProcess(hwnd) == pid) {
            result.push_back(describeWindow(hwnd));
        }
    }
    return result;
}

HWND findTopLevel(std::wstring_view title, DWORD pid, std::wstring_view className) {
    HWND hidden = nullptr;
    for (HWND hwnd : allTopLevel()) {
        if (pid != 0 && windowProcess(hwnd) != pid) {
            continue;
        }
        if (!className.empty() && !sameClass(windowClass(hwnd), className)) {
            continue;
        }
        // The caption is tested last because reading it sends messages and may have to wait for a
        // slow window, unlike the tests above.
        const auto caption = windowText(hwnd);
        if (!caption || !sameText(*caption, title)) {
            continue;
        }
        if (::IsWindowVisible(hwnd)) {
            return hwnd;
        }
        // The first hidden match is kept in reserve and returned only when no visible window
        // matches.
        if (!hidden) {
            hidden = hwnd;
        }
    }
    return hidden;
}

HWND waitForTopLevel(std::wstring_view title, milliseconds timeout, DWORD pid,
                     std::wstring_view className) {
    HWND found = nullptr;
    // A hidden match ends the wait too, since findTopLevel returns it. On timeout found is still
    // null, so the result of waitUntil is not needed.
    waitUntil([&] { return (found = findTopLevel(title, pid, className)) != nullptr; }, timeout);
    return found;
}

// --- controls ----------------------------------------------------------------------------

std::optional<std::wstring> windowText(HWND hwnd) {
    if (!::IsWindow(hwnd)) {
        return std::nullopt;
    }
    const auto length = sendWithTimeout(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length) {
        // The extra place is for the terminator: a length of 5 offers room for 6, and WM_GETTEXT
        // then answers 5.
        std::wstring text(static_cast<size_t>(*length) + 1, L'\0');
        const auto copied = sendWithTimeout(hwnd, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                            reinterpret_cast<LPARAM>(text.data()));
        if (copied) {
            // The text may change between the two messages, so the count is held to the measured
            // length; the resize also drops the terminator.
            text.resize(static_cast<size_t>(std::clamp<LRESULT>(*copied, 0, *length)));
            return text;
        }
    }
    // The owning thread is busy: the window manager's copy of the text.
    std::array<wchar_t, 4096> buffer{};
    // This call sends no message and so does not wait for the owner. Text beyond 4095 characters
    // is cut off.
    const int n = ::InternalGetWindowText(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    // Zero is also the answer for a window without text, so nullopt is returned only if the window
    // has gone as well.
    if (n == 0 && ::GetLastError() != ERROR_SUCCESS && !::IsWindow(hwnd)) {
        return std::nullopt;
    }
    return std::wstring(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

std::optional<ControlState> readControl(HWND parent, int id) {
    HWND control = ::GetDlgItem(parent, id);
    if (!control) {
        return std::nullopt;
    }
    auto text = windowText(control);
    // A control that vanishes after the lookup gives nullopt rather than a half-filled state.
    if (!text) {
        return std::nullopt;
    }
    ControlState state;
    state.hwnd = control;
    state.className = windowClass(control);
    state.text = std::move(*text);
    state.visible = ::IsWindowVisible(control) != FALSE;
    state.enabled = ::IsWindowEnabled(control) != FALSE;
    return state;
}

std::optional<ProgressState> readProgress(HWND parent, int id) {
    HWND bar = ::GetDlgItem(parent, id);
    if (!bar) {
        return std::nullopt;
    }
    // Only the return values cross processes: the PBRANGE pointer form would not.
    const auto pos = sendWithTimeout(bar, PBM_GETPOS, 0, 0);
    // TRUE asks for the lower limit and FALSE for the upper one.
    const auto low = sendWithTimeout(bar, PBM_GETRANGE, TRUE, 0);
    const auto high = sendWithTimeout(bar, PBM_GETRANGE, FALSE, 0);
    // Position 0 is a valid answer, so the test is for missing answers, not for zeros.
    if (!pos || !low || !high) {
        return std::nullopt;
    }
    return ProgressState{static_cast<int>(*pos), static_cast<int>(*low), static_cast<int>(*high)};
}

// --- message boxes -----------------------------------------------------------------------

std::string_view iconKindName(IconKind kind) {
    switch (kind) {
    case IconKind::none:
        return "none";
    case IconKind::error:
        return "error";
    case IconKind::information:
        return "information";
    case IconKind::other:
        return "other";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "other";
}

std::string_view buttonName(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "CANCEL";
    case IDABORT:
        return "ABORT";
    case IDRETRY:
        return "RETRY";
    case IDIGNORE:
        return "IGNORE";
    case IDYES:
        return "YES";
    case IDNO:
        return "NO";
    case IDCLOSE:
        return "CLOSE";
    case IDHELP:
        return "HELP";
    case IDTRYAGAIN:
        return "TRYAGAIN";
    case IDCONTINUE:
        return "CONTINUE";
    default:
        // An empty name marks an id that is not a standard button.
        return {};
    }
}

HWND findMessageBox(std::optional<std::wstring_view> caption, DWORD pid) {
    for (HWND hwnd : allTopLevel()) {
        // Ordinary dialogs share this class, so it is only a first filter, and messageTextControl
        // decides below. Hidden boxes are passed over, unlike in findTopLevel.
        if (!::IsWindowVisible(hwnd) || windowClass(hwnd) != L"#32770") {
            continue;
        }
        if (pid != 0 && windowProcess(hwnd) != pid) {
            continue;
        }
        if (!messageTextControl(hwnd)) {
            continue;
        }
        // Without a caption any box will do, whereas an empty caption accepts only a box whose own
        // caption is empty.
        if (caption) {
            const auto text = windowText(hwnd);
            if (!text || !sameText(*text, *caption)) {
                continue;
            }
        }
        return hwnd;
    }
    return nullptr;
}

HWND waitForMessageBox(milliseconds timeout, std::optional<std::wstring_view> caption, DWORD pid) {
    HWND found = nullptr;
    waitUntil([&] { return (found = findMessageBox(caption, pid)) != nullptr; }, timeout);
    return found;
}

IconKind messageBoxIcon(HWND box) {
    HWND iconControl = nullptr;
    for (HWND child : childWindows(box)) {
        if (::GetParent(child) == box && isIconStatic(child)) {
            iconControl = child;
            break;
        }
    }
    if (!iconControl || !::IsWindowVisible(iconControl)) {
        return IconKind::none;
    }
    const auto shown = sendWithTimeout(iconControl, STM_GETICON, 0, 0);
    // No answer in time and no icon set both end as none.
    if (!shown || *shown == 0) {
        return IconKind::none;
    }
    const HICON shownIcon = reinterpret_cast<HICON>(*shown);
    const std::array<std::pair<IconKind, LPCWSTR>, 2> references{
        {{IconKind::error, IDI_ERROR}, {IconKind::information, IDI_INFORMATION}}};

    // Shared system icons may have the same handle in every process.
    for (const auto& [kind, id] : references) {
        // With a null instance LoadIconW returns a shared system icon, which must not be
        // destroyed, so no wrapper owns it.
        if (::LoadIconW(nullptr, id) == shownIcon) {
            return kind;
        }
    }
    // The icon's own bits, when this process may read another's icon.
    if (const auto planes = iconPlanes(shownIcon)) {
        for (const auto& [kind, id] : references) {
            // planes holds a value here, so a reference icon that cannot be read gives nullopt and
            // does not match.
            if (iconPlanes(::LoadIconW(nullptr, id)) == planes) {
                return kind;
            }
        }
        // Readable bits settle the matter, and the screen is not consulted.
        return IconKind::other;
    }
    // Otherwise what the box shows on the screen, against the reference drawn alike;
    // a box that has just appeared may not have painted its icon yet.
    IconKind kind = IconKind::other;
    // The control is captured anew on each try. An icon that matches neither reference uses up the
    // whole of kIconSettleTime and stays other.
    waitUntil(
        [&] {
            const auto seen = screenPixels(iconControl);
            if (!seen) {
                return false;
            }
            for (const auto& [candidate, id] : references) {
                if (renderedIcon(::LoadIconW(nullptr, id), *seen) == seen) {
                    kind = candidate;
                    return true;
                }
            }
            return false;
        },
        kIconSettleTime);
    return kind;
}

std::optional<MessageBoxInfo> readMessageBox(HWND box) {
    // A box is visible before its thread enters the box's message loop: until then
    // its icon cannot be asked for, and a thread that read no message for 5 s fails
    // every send with SMTO_ABORTIFHUNG at once. It is read once it answers.
    const auto built = [box] {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(box, WM_NULL, 0, 0, SMTO_BLOCK,
                                     static_cast<UINT>(kSendTimeout.count()), &ignored) != 0 &&
               messageTextControl(box) != nullptr;
    };
    // A destroyed box ends the wait at once; the second IsWindow then separates that case from a
    // box that is ready.
    if (!waitUntil([&] { return !::IsWindow(box) || built(); }, kBoxBuiltTimeout) ||
        !::IsWindow(box)) {
        return std::nullopt;
    }
    // Looked up again because the box may have closed since the wait ended.
    HWND textControl = messageTextControl(box);
    if (!textControl) {
        return std::nullopt;
    }
    auto caption = windowText(box);
    auto text = windowText(textControl);
    if (!caption || !text) {
        return std::nullopt;
    }
    MessageBoxInfo info;
    info.hwnd = box;
    info.pid = windowProcess(box);
    info.caption = std::move(*caption);
    info.text = std::move(*text);
    // The ids run from 1 to 11, so buttons are listed by id and not by their place on screen: a
    // Yes/No/Cancel box gives 2, 6, 7.
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = ::GetDlgItem(box, id);
        if (button && ::IsWindowVisible(button) && sameClass(windowClass(button), L"Button")) {
            info.buttons.push_back(id);
        }
    }
    // This can take as long as kIconSettleTime, and the box may close meanwhile; its texts and
    // buttons have been read by then.
    info.icon = messageBoxIcon(box);
    info.owner = ::GetWindow(box, GW_OWNER);
    return info;
}

bool pressButton(HWND box, int id) {
    // Gives the box the notification a clicked button would send it, without touching the button.
    // It is posted, so true means only that it was queued, not that the box has closed.
    return ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(box, id))) != FALSE;
}

// --- actions --------------------------------------------------------------------------------

bool clickButton(HWND parent, int id) {
    HWND button = ::GetDlgItem(parent, id);
    // The button itself gets the click here. Posting keeps the caller free even if the click opens
    // a modal dialog, which would hold up a sent message until it closed.
    return button && ::PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

bool closeWindow(HWND hwnd) {
    // WM_CLOSE is a request: the window may ask the user or stay open, and true says only that the
    // message was queued.
    return ::PostMessageW(hwnd, WM_CLOSE, 0, 0) != FALSE;
}

bool settle(HWND hwnd, milliseconds timeout) {
    for (int round = 0; round < 2; ++round) {
        DWORD_PTR result = 0;
        // The timeout holds for each round, so with 1000 ms the call can take about 2 s. A thread
        // already considered hung fails without the full wait.
        if (!::SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                   static_cast<UINT>(timeout.count()), &result)) {
            return false;
        }
    }
    return true;
}

OwnerInfo ownerOf(HWND hwnd) {
    OwnerInfo info;
    info.owner = ::GetWindow(hwnd, GW_OWNER);
    // Without an owner the caption and class name keep their defaults, so callers should look at
    // owner first.
    if (info.owner) {
        info.caption = windowText(info.owner).value_or(L"");
        info.className = windowClass(info.owner);
    }
    return info;
}

// --- paths and screenshots ------------------------------------------------------------------

std::wstring winePathFromUnix(std::string_view unixPath) {
    // Only the separators and the drive are changed: /tmp/a.png becomes Z:\tmp\a.png. A relative
    // path would end up relative to the current directory of Z:.
    std::wstring path = L"Z:" + fromUtf8(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::optional<std::string> unixPathFromWindows(std::wstring_view windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto toUnix = kernel ? reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
                               ::GetProcAddress(kernel, "wine_get_unix_file_name")))
                         : nullptr;
    // Outside Wine the export is missing, and screenshot then reports that a drive path cannot be
    // mapped.
    if (!toUnix) {
        return std::nullopt;
    }
    const std::wstring path(windowsPath);
    char* converted = toUnix(path.c_str());
    if (!converted) {
        return std::nullopt;
    }
    // Copied first because the returned buffer comes from the process heap and is the caller's to
    // free.
    std::string result(converted);
    ::HeapFree(::GetProcessHeap(), 0, converted);
    return result;
}

std::optional<std::string> screenshot(const std::string& pngPath, milliseconds timeout) {
    std::string target = pngPath;
    // A colon in second place marks a drive path such as C:\shots\a.png; other paths are taken as
    // Unix paths already. import needs the Unix form, the file calls here the Windows form.
    if (target.size() >= 2 && target[1] == ':') {
        auto unix = unixPathFromWindows(fromUtf8(target));
        if (!unix) {
            return "cannot map " + target + " to a Unix path";
        }
        target = *unix;
    }
    const std::wstring windowsTarget = winePathFromUnix(target);
    // The old file must go first, or isCompletePng would accept the previous screenshot at once. A
    // file or directory that does not exist is no obstacle at this point.
    if (!::DeleteFileW(windowsTarget.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND &&
        ::GetLastError() != ERROR_PATH_NOT_FOUND) {
        return "cannot replace " + target;
    }
    // Wine starts a Unix program given by its Unix path, but hands back no handle
    // that could be waited for: the finished file is the sign that it is done.
    std::wstring commandLine = L"/usr/bin/import -window root \"" + fromUtf8(target) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return "cannot start /usr/bin/import: error " + std::to_string(::GetLastError());
    }
    unique_handle processHandle(process.hProcess);
    unique_handle threadHandle(process.hThread);
    // On timeout only the waiting stops; import is not ended and may still write the file later.
    if (!waitUntil([&] { return isCompletePng(windowsTarget); }, timeout)) {
        return "import wrote no complete PNG to " + target;
    }
    // An empty optional means success here; a value is the error text.
    return std::nullopt;
}

} // namespace qdx::uidrive
