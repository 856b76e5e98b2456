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
    // Sent and posted messages and repaints, no input: nothing the user does may
    // start a modal loop (a window move, the system menu) while the adaptor is
    // written. The input waits, and is dropped when the writing ends.
    void processMessages() override { form_.Application().ProcessMessagesWithoutInput(); }

  private:
    TForm1& form_;
};

} // namespace qdx::app
