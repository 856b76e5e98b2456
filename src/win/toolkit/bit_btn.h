#pragma once
// A push button (BUTTON) in the form's font.
#include <string>

#include "control.h"

namespace qdx::vcl {

struct TBitBtnDesign {
    int Id = 0;
    TBounds Bounds;
    std::string Caption;
};

class TBitBtn : public TControl {
  public:
    TBitBtn(TForm& parent, const TBitBtnDesign& design);

    TNotifyEvent OnClick;

    // Runs OnClick at once, whether or not the button is enabled: the caller, not
    // the user, decides.
    void Click();

  private:
    void Command(WORD notification) override;
    void ChangeScale() override;
};

} // namespace qdx::vcl
