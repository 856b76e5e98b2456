#pragma once
// The upgrade's phase and progress in the main window and on its task-bar button.
#include "label.h"
#include "progress_bar.h"
#include "run_progress.h"
#include "taskbar_button.h"
#include "upgrade_sequence.h"

namespace qdx::app {

class FormProgressDisplay final : public qdx::ProgressDisplay {
  public:
    FormProgressDisplay(qdx::vcl::TLabel& phase, qdx::vcl::TProgressBar& bar,
                        qdx::vcl::TaskbarButton& taskbar)
        : phase_(phase), bar_(bar), taskbar_(taskbar) {}

    void setPhaseText(const char* text) override {
        phase_.SetCaption(text);
        progress_.phase(text);
        showOnTaskbar();
    }
    int barPosition() override { return bar_.Position(); }
    void setBarPosition(int position) override {
        bar_.SetPosition(position);
        progress_.barPosition(position);
        showOnTaskbar();
    }
    void setBarMax(int maximum) override { bar_.SetMax(maximum); }

  private:
    // The whole run's share on the task-bar button; a failure leaves it where it was.
    void showOnTaskbar() { taskbar_.showProgress(progress_.percent()); }

    qdx::vcl::TLabel& phase_;
    qdx::vcl::TProgressBar& bar_;
    qdx::vcl::TaskbarButton& taskbar_;
    qdx::RunProgress progress_;
};

} // namespace qdx::app
