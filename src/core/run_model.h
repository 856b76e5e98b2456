#pragma once
// One upgrade run as the window lives through it: the stage it is in, and what
// happened during it that the run must still act on. Windows lets messages in at
// every box and every wait of a run; each such message is one event here, and its
// answer depends on the stage alone, so that no wait can be left out.
namespace qdx {

enum class RunStage {
    idle,            // no run
    confirming,      // the confirmation box waits
    closingSiblings, // the adaptor's other applications are asked to close
    refusing,        // a box says the run cannot start (no adaptor, siblings open)
    preparingImage,  // the image file is written and checked, or its box waits
    writingAdaptor,  // the exchanges run: the adaptor is being written
    showingResult,   // the success or failure box waits
    removingImage,   // the image file is deleted, waiting for another holder
    readingVersion,  // the adaptor's version is read again
};

enum class RunEvent {
    click,             // Upgrade pressed
    closeRequest,      // WM_CLOSE
    queryEndSession,   // WM_QUERYENDSESSION
    sessionEnds,       // WM_ENDSESSION(TRUE)
    sessionGoesOn,     // WM_ENDSESSION(FALSE)
    removalQuery,      // Windows asks to remove the open adaptor
    removalFailed,     // that removal failed after all
    removalCompleted,  // the open adaptor is going or gone
    otherRemovalQuery, // Windows asks to remove another device
    deviceChange,      // any other device change
};

enum class RunAction {
    none,
    startRun,            // the click starts a run
    closeNow,            // the window closes
    closeAfterRun,       // the window closes once the run has ended, which is cancelled
    deleteImage,         // the image file goes (or is marked) before the message returns
    deleteImageAndEnd,   // ... and the process ends at once, showing nothing more
    letGoOfAdaptor,      // the handle is closed and the adaptor shown absent
    closeAfterExchanges, // the handle is dead but in use: closed once the exchanges return
    connectAgain,        // the adaptor is looked for anew and its state shown
    dropped,             // not acted on now; the window connects anew after the run
};

struct RunAnswer {
    // The message's result where Windows asks: the session may end, the device
    // may go.
    bool agree = true;
    RunAction action = RunAction::none;
    bool operator==(const RunAnswer&) const = default;
};

// The answer to `event` in `stage`, with no state beyond the stage.
RunAnswer answerFor(RunStage stage, RunEvent event);

// True in the stages where the run holds the adaptor and drops device changes.
bool upgradeInProgress(RunStage stage);

class RunModel {
  public:
    RunStage stage() const { return stage_; }
    bool upgradeInProgress() const { return qdx::upgradeInProgress(stage_); }
    bool writingAdaptor() const { return stage_ == RunStage::writingAdaptor; }

    // Moves to `stage`; back to idle forgets everything the run noted.
    void enter(RunStage stage);

    // Answers `event` and notes what the end of the run must act on.
    RunAnswer handle(RunEvent event);

    // A close asked for while the confirmation box waited.
    bool closeAsked() const { return closeAsked_; }
    // The adaptor was let go or removed while the run held it: nothing more may be
    // sent to it.
    bool adaptorGone() const { return letGo_ || removed_; }
    // Windows was granted the adaptor during the run and has not finished taking it:
    // it stays absent, since opening it now would make the removal fail.
    bool showAbsentAfterRun() const { return letGo_ && !connectAfterRun(); }
    // Something happened to the adaptor that the window did not show at once (a
    // removal completed, a device change dropped): once the run has ended, it
    // connects anew, once.
    bool connectAfterRun() const { return removed_ || changeDropped_; }
    // The adaptor was opened again (a removal that failed after all).
    void adaptorConnected() {
        letGo_ = false;
        removed_ = false;
    }

    // The image file is this run's from the moment it wrote to it until it is
    // deleted or marked for deletion at restart.
    bool ownsImage() const { return ownsImage_; }
    void imageWritten() { ownsImage_ = true; }
    void imageGone() { ownsImage_ = false; }

  private:
    RunStage stage_ = RunStage::idle;
    bool closeAsked_ = false;
    bool letGo_ = false;
    bool removed_ = false;
    bool changeDropped_ = false;
    bool ownsImage_ = false;
};

} // namespace qdx
