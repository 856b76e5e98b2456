#include "bit_btn.h"

#include "form.h"

namespace qdx::vcl {

TBitBtn::TBitBtn(TForm& parent, const TBitBtnDesign& design)
    : TControl(parent, design.Id, "BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, design.Bounds,
               design.Caption) {
    SetFontHandle(parent.FontHandle());
}

void TBitBtn::Click() {
    if (OnClick) {
        OnClick(this);
    }
}

void TBitBtn::ChangeScale() {
    PlaceScaled();
    SetFontHandle(Parent().FontHandle());
}

void TBitBtn::Command(WORD notification) {
    // A user cannot click a disabled button, whatever a BM_CLICK may report.
    if (notification == BN_CLICKED && Enabled()) {
        Click();
    }
}

} // namespace qdx::vcl
