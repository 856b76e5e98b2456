// Pixels: icons compared by their bits or as the screen shows them, bitmaps read
// back, and screenshots of the whole screen.
#include "uidrive_internal.h"

#include <array>

namespace qdx::uidrive {

using win::unique_handle;

namespace internal {

// Colour and mask planes of an icon; nullopt when this process cannot read it.
std::optional<std::pair<Pixels, Pixels>> iconPlanes(HICON icon) {
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) {
        return std::nullopt;
    }
    win::unique_hbitmap color(info.hbmColor);
    win::unique_hbitmap mask(info.hbmMask);
    const win::unique_window_dc screenDc = win::getDc(nullptr);
    if (!screenDc) {
        return std::nullopt;
    }
    const HDC screen = screenDc.get().dc;
    auto maskPixels = mask ? bitmapPixels(screen, mask.get()) : std::nullopt;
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
    if (!::GetClientRect(control, &rc) || rc.right <= 0 || rc.bottom <= 0) {
        return std::nullopt;
    }
    POINT origin{0, 0};
    if (!::ClientToScreen(control, &origin)) {
        return std::nullopt;
    }
    return offscreenPixels(rc.right, rc.bottom, [&](HDC mem, HDC screen) {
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
        win::unique_hbrush brush(
            ::CreateSolidBrush(RGB((corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF)));
        RECT all{0, 0, like.width, like.height};
        ::FillRect(mem, &all, brush.get());
        return ::DrawIconEx(mem, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    });
}

// A PNG ends with its IEND chunk: a file that has it is written out.
bool isCompletePng(const std::wstring& path) {
    win::unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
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

} // namespace internal

using namespace internal;

std::optional<Pixels> bitmapPixels(HDC dc, HBITMAP bitmap) {
    BITMAP bm{};
    if (!::GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        return std::nullopt;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    Pixels pixels{bm.bmWidth, bm.bmHeight,
                  std::vector<std::uint32_t>(static_cast<size_t>(bm.bmWidth) * bm.bmHeight)};
    if (::GetDIBits(dc, bitmap, 0, bm.bmHeight, pixels.bits.data(), &info, DIB_RGB_COLORS) !=
        bm.bmHeight) {
        return std::nullopt;
    }
    return pixels;
}

std::optional<std::string> screenshot(const std::string& pngPath, milliseconds timeout) {
    std::string target = pngPath;
    if (target.size() >= 2 && target[1] == ':') {
        auto unix = unixPathFromWindows(fromUtf8(target));
        if (!unix) {
            return "cannot map " + target + " to a Unix path";
        }
        target = *unix;
    }
    const std::wstring windowsTarget = winePathFromUnix(target);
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
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        return "cannot start /usr/bin/import: error " + std::to_string(::GetLastError());
    }
    unique_handle processHandle(process.hProcess);
    unique_handle threadHandle(process.hThread);
    if (!waitUntil([&] { return isCompletePng(windowsTarget); }, timeout)) {
        return "import wrote no complete PNG to " + target;
    }
    return std::nullopt;
}

} // namespace qdx::uidrive
