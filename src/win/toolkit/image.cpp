#include "image.h"

#include <algorithm>
#include <vector>

#include "application.h"
#include "form.h"
#include "legible.h"

namespace qdx::vcl {

namespace {

// A DIB pixel is 0x00RRGGBB, a COLORREF 0x00BBGGRR.
DWORD toDibPixel(COLORREF colour) {
    return (DWORD{GetRValue(colour)} << 16) | (DWORD{GetGValue(colour)} << 8) | GetBValue(colour);
}

// `picture` with every pixel but its lower-left pixel's colour (the background) in
// `ink`; a background of the ink's own colour moves off it, or the whole picture
// would be left out. Null when it cannot be made.
qdx::win::unique_hbitmap inkedCopy(HDC dc, HBITMAP picture, int width, int height, COLORREF ink) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (::GetDIBits(dc, picture, 0, static_cast<UINT>(height), pixels.data(), &info,
                    DIB_RGB_COLORS) != height) {
        return {};
    }
    void* bits = nullptr;
    qdx::win::unique_hbitmap copy(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!copy || bits == nullptr) {
        return {};
    }
    const DWORD key = pixels[static_cast<std::size_t>(height - 1) * width] & 0x00FFFFFFu;
    const DWORD inkPixel = toDibPixel(ink);
    const DWORD background = key != inkPixel ? key : key ^ 1u;
    auto* target = static_cast<DWORD*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        target[i] = (pixels[i] & 0x00FFFFFFu) == key ? background : inkPixel;
    }
    return copy;
}

} // namespace

TImage::TImage(TForm& parent, const TImageDesign& design)
    : TControl(parent, design.Id, "STATIC", WS_VISIBLE | SS_OWNERDRAW, design.Bounds,
               design.AccessibleName),
      transparent_(design.Transparent), symbolColor_(design.SymbolColor) {
    if (design.Bitmap != nullptr) {
        // A missing resource leaves the picture empty; the control still exists.
        SetPicture(qdx::win::unique_hbitmap(
            static_cast<HBITMAP>(::LoadImageA(parent.Application().Instance(), design.Bitmap,
                                              IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))));
    }
}

void TImage::SetPicture(qdx::win::unique_hbitmap bitmap) {
    bitmap_ = std::move(bitmap);
    if (Handle() != nullptr) {
        ::InvalidateRect(Handle(), nullptr, TRUE);
    }
}

void TImage::PaintTo(HDC dc, const RECT& area) const {
    if (Parent().Brush() != nullptr) {
        ::FillRect(dc, &area, Parent().Brush());
    }
    BITMAP info{};
    if (!bitmap_ || ::GetObjectA(bitmap_.get(), sizeof(info), &info) == 0) {
        return;
    }
    const int width = Parent().Scale(info.bmWidth);
    const int height = Parent().Scale(info.bmHeight);
    if (width == info.bmWidth && height == info.bmHeight) {
        DrawBitmap(dc, area);
        return;
    }
    // Halftone blends the picture's edges with the form's colour, so that is where
    // it is drawn first, transparently, before it is stretched.
    const qdx::win::unique_hdc copy(::CreateCompatibleDC(dc));
    if (!copy) {
        return;
    }
    const qdx::win::unique_hbitmap canvas(
        ::CreateCompatibleBitmap(dc, info.bmWidth, info.bmHeight));
    if (!canvas) {
        return;
    }
    const qdx::win::unique_select selected = qdx::win::selectObject(copy.get(), canvas.get());
    if (!selected) {
        return;
    }
    const RECT all{0, 0, info.bmWidth, info.bmHeight};
    if (Parent().Brush() != nullptr) {
        ::FillRect(copy.get(), &all, Parent().Brush());
    }
    DrawBitmap(copy.get(), all);
    const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
    POINT oldOrigin{};
    ::SetBrushOrgEx(dc, 0, 0, &oldOrigin); // as HALFTONE requires
    ::StretchBlt(dc, area.left, area.top, width, height, copy.get(), 0, 0, info.bmWidth,
                 info.bmHeight, SRCCOPY);
    ::SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    if (oldMode != 0) {
        ::SetStretchBltMode(dc, oldMode);
    }
}

void TImage::DrawBitmap(HDC dc, const RECT& area) const {
    BITMAP info{};
    if (!bitmap_ || ::GetObjectA(bitmap_.get(), sizeof(info), &info) == 0) {
        return;
    }
    // Made at each paint from the colours of the moment: a scheme may change any time.
    qdx::win::unique_hbitmap inked;
    if (symbolColor_ != clNone) {
        inked = inkedCopy(dc, bitmap_.get(), info.bmWidth, info.bmHeight,
                          legibleColor(symbolColor_, Parent().Color()));
    }
    const qdx::win::unique_hdc memory(::CreateCompatibleDC(dc));
    if (!memory) {
        return;
    }
    const HDC source = memory.get();
    // Without its inked copy the picture shows in its own colours.
    const qdx::win::unique_select selected =
        qdx::win::selectObject(source, inked ? inked.get() : bitmap_.get());
    if (!selected) {
        return;
    }

    // Unscaled: whatever does not fit the control is cut off.
    const int width = std::min<int>(info.bmWidth, area.right - area.left);
    const int height = std::min<int>(info.bmHeight, area.bottom - area.top);
    if (width <= 0 || height <= 0) {
        return;
    }
    if (transparent_) {
        const COLORREF key = ::GetPixel(source, 0, info.bmHeight - 1);
        if (key != CLR_INVALID && ::GdiTransparentBlt(dc, area.left, area.top, width, height,
                                                      source, 0, 0, width, height, key)) {
            return;
        }
    }
    ::BitBlt(dc, area.left, area.top, width, height, source, 0, 0, SRCCOPY);
}

void TImage::ChangeScale() {
    PlaceScaled();
    if (Handle() != nullptr) {
        ::InvalidateRect(Handle(), nullptr, TRUE);
    }
}

void TImage::DrawItem(const DRAWITEMSTRUCT& item) {
    PaintTo(item.hDC, item.rcItem);
}

} // namespace qdx::vcl
