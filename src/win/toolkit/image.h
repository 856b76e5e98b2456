#pragma once
// A picture (owner-drawn STATIC): a bitmap drawn at the top-left corner, at its own
// size at 96 dpi and smoothly scaled at any other.
// Drawn transparently, the colour of the bitmap's lower-left pixel is left out so
// the form's colour shows through. A picture drawn as a symbol has every other pixel
// in one colour, which follows the colour scheme.
#include <windows.h>

#include "control.h"
#include "unique_any.h"

namespace qdx::vcl {

struct TImageDesign {
    int Id = 0;
    TBounds Bounds;
    const char* Bitmap = nullptr; // bitmap resource of the program; none: empty
    bool Transparent = false;
    // clNone: the bitmap's own colours. Otherwise the symbol's colour; where a colour
    // scheme makes it vanish on the form's colour, black or white instead.
    TColor SymbolColor = clNone;
    // The control's window text: never painted, it is what screen readers say.
    const char* AccessibleName = "";
};

class TImage : public TControl {
  public:
    TImage(TForm& parent, const TImageDesign& design);

    void SetPicture(qdx::win::unique_hbitmap bitmap);
    bool HasPicture() const { return static_cast<bool>(bitmap_); }

    // Paints the control's area into `dc`: the form's colour, then the picture.
    void PaintTo(HDC dc, const RECT& area) const;

  private:
    // The bitmap at its own size at the top-left corner of `area`, cut to it.
    void DrawBitmap(HDC dc, const RECT& area) const;
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    void ChangeScale() override;

    qdx::win::unique_hbitmap bitmap_;
    bool transparent_;
    TColor symbolColor_;
};

} // namespace qdx::vcl
