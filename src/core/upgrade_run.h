#pragma once
// One upgrade run, from the click to what the window shows after it: the
// confirmation, the other applications, the image file, the writing, the result, the
// image's removal and the version read, with the model of what Windows was told.
// Every wait is a call into a seam (run_seams.h), and every Windows event enters
// through one door, handle(), whichever wait the run is in.
#include "run_model.h"
#include "run_seams.h"

namespace qdx {

// The exit code of a process ended with the session: never 0.
inline constexpr unsigned SessionEndedExitCode = 1;
// How long the end of a run waits for another program to let go of the image file.
inline constexpr unsigned ImageReleaseWaitMs = 1500;
// How long one wait for that holder lasts before the next try.
inline constexpr unsigned ImageRetryStepMs = 100;

class UpgradeRun {
  public:
    explicit UpgradeRun(const RunSeams& seams) : s_(seams) {}
    UpgradeRun(const UpgradeRun&) = delete;
    UpgradeRun& operator=(const UpgradeRun&) = delete;

    // Upgrade pressed: a whole run when the model lets one start; how it ended.
    // Nothing when it did not start.
    std::optional<RunResult> click();

    // The one door for Windows' events: answers by the model, logs the answer and
    // carries it out. The message's result is answer.agree.
    RunAnswer handle(RunEvent event);

    // The adaptor was opened (again): whatever the run noted of the old handle is past.
    void adaptorConnected() { model_.adaptorConnected(); }

    const RunModel& model() const { return model_; }
    bool upgradeInProgress() const { return model_.upgradeInProgress(); }

  private:
    RunResult runUpgrade();
    bool confirmAndCloseSiblings();
    bool mayGoOn();
    bool refuse(const std::string& text);
    RunResult writeAndReport(const ProgrammedPages& pages);
    void endRun(RunResult result);
    void enter(RunStage stage);
    // Lets in what waits; a quit among it is an event of the run.
    void answerWaiting();
    void waitAnswering(unsigned ms);
    // Deletes this run's image, waiting at most `patienceMs` for another holder.
    void removeImage(unsigned patienceMs);
    // Shows the adaptor's state anew; a run or an agreed log-off keeps Upgrade off.
    void showConnectionState();
    [[noreturn]] void endWithTheSession();

    RunSeams s_;
    RunModel model_;
};

} // namespace qdx
