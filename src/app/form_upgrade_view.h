#pragma once
// Shows the upgrade's phase and progress in the main window.
#include "unit1.h"
#include "upgrade_sequence.h"

namespace qdx::app {

class FormUpgradeView final : public qdx::UpgradeView {
  public:
    explicit FormUpgradeView(TForm1& form) : form_(form) {}

    void setPhaseText(const char* text) override { form_.Label5.SetCaption(text); }
    int barPosition() override { return form_.ProgressBar1.Position(); }
    void setBarPosition(int position) override { form_.ProgressBar1.SetPosition(position); }
    void setBarMax(int maximum) override { form_.ProgressBar1.SetMax(maximum); }
    void processMessages() override { form_.Application().ProcessMessages(); }

  private:
    TForm1& form_;
};

} // namespace qdx::app
