#pragma once
// Shows the upgrade's phase and progress in the main window.
#include "run_progress.h"
#include "unit1.h"
#include "upgrade_sequence.h"

namespace qdx::app {

class FormUpgradeView final : public qdx::UpgradeView {
  public:
    explicit FormUpgradeView(TForm1& form) : form_(form) {}

    void setPhaseText(const char* text) override {
        form_.Label5.SetCaption(text);
        progress_.phase(text);
        showOnTaskbar();
    }
    int barPosition() override { return form_.ProgressBar1.Position(); }
    void setBarPosition(int position) override {
        form_.ProgressBar1.SetPosition(position);
        progress_.barPosition(position);
        showOnTaskbar();
    }
    void setBarMax(int maximum) override { form_.ProgressBar1.SetMax(maximum); }
    // Sent and posted messages and repaints, no input: nothing the user does may
    // start a modal loop (a window move, the system menu) while the adaptor is
    // written. The input waits, and is dropped when the writing ends.
    void processMessages() override { form_.Application().ProcessMessagesWithoutInput(); }

  private:
    // The whole run's share on the task-bar button; a failure leaves it where it was.
    void showOnTaskbar() { form_.Application().Taskbar().showProgress(progress_.percent()); }

    TForm1& form_;
    qdx::RunProgress progress_;
};

} // namespace qdx::app
