#include "label.h"

#include "form.h"
#include "legible.h"

namespace qdx::vcl {

TLabel::TLabel(TForm& parent, const TLabelDesign& design)
    : TControl(parent, design.Id, "STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP,
               {design.Left, design.Top, 0, 0}, design.Caption),
      caption_(design.Caption), color_(design.Font ? design.Font->Color : parent.Font().Color),
      fontDesign_(design.Font) {
    ChooseFont();
    AdjustBounds();
}

void TLabel::ChooseFont() {
    // The new font is set before the old one is deleted: the control holds it.
    qdx::win::unique_hfont own =
        fontDesign_ ? createFontHandle(*fontDesign_, Parent().Dpi()) : qdx::win::unique_hfont();
    font_ = own ? own.get() : Parent().FontHandle();
    SetFontHandle(font_);
    ownFont_ = std::move(own);
}

void TLabel::ChangeScale() {
    // The left edge and top follow the dpi; the size follows the text.
    PlaceScaled();
    ChooseFont();
    AdjustBounds();
}

void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (Handle() != nullptr) {
        ::SetWindowTextA(Handle(), caption_.c_str());
    }
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    const HWND hwnd = Handle();
    if (hwnd == nullptr) {
        return;
    }
    // A memory DC measures exactly as the window's would, without asking the window
    // system for a DC of the window.
    const qdx::win::unique_hdc dc(::CreateCompatibleDC(nullptr));
    if (!dc) {
        return; // keeps its present size
    }
    qdx::win::unique_select font;
    if (font_ != nullptr) {
        font = qdx::win::selectObject(dc.get(), font_);
    }
    // An empty label keeps the size of one space, so it can still be seen and hit.
    const std::string measured = caption_.empty() ? std::string(" ") : caption_;
    RECT rc{0, 0, 0, 0};
    const int height = ::DrawTextA(dc.get(), measured.c_str(), static_cast<int>(measured.size()),
                                   &rc, DT_CALCRECT | DT_LEFT | DT_EXPANDTABS);
    if (height == 0) {
        return;
    }
    ::SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HBRUSH TLabel::CtlColor(HDC dc) {
    // A scheme may give the form a face the designed ink vanishes on (red on a
    // high-contrast black): checked at each paint, as the scheme may change any time.
    ::SetTextColor(dc, legibleColor(color_, Parent().Color()));
    ::SetBkMode(dc, TRANSPARENT);
    return Parent().Brush();
}

} // namespace qdx::vcl
