#pragma once
// A text label (STATIC): its left edge stays where it was placed while its width
// and height follow its text in its font. Drawn transparently on the form's colour,
// in its font's colour, or in black or white where a scheme would make that vanish.
#include <optional>
#include <string>

#include "control.h"
#include "font.h"
#include "unique_any.h"

namespace qdx::vcl {

struct TLabelDesign {
    int Id = 0;
    int Left = 0;
    int Top = 0;
    std::string Caption;
    std::optional<TFont> Font; // none: the form's font
};

class TLabel : public TControl {
  public:
    TLabel(TForm& parent, const TLabelDesign& design);

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

  private:
    void AdjustBounds();
    void ChooseFont();
    HBRUSH CtlColor(HDC dc) override;
    void ChangeScale() override;

    std::string caption_;
    TColor color_;
    std::optional<TFont> fontDesign_; // none: the form's font
    qdx::win::unique_hfont ownFont_;
    HFONT font_ = nullptr;
};

} // namespace qdx::vcl
