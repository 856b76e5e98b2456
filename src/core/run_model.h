#pragma once
// One upgrade run as the window lives through it: the stage it is in, what Windows
// was told during it and still holds the program to, and what happened that the run
// must still act on. Windows lets messages in at every box and every wait of a run;
// each such message is one event here, answered by the stage (answerFor), so that no
// wait can be left out. What was agreed is remembered beside the stage: no run begins
// while a log-off is pending, every wait before the writing ends in one check of it,
// and so does the start of the writing.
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
    appMustClose,      // WM_ENDSESSION(TRUE) with ENDSESSION_CLOSEAPP: an installer's restart
    removalQuery,      // Windows asks to remove the open adaptor
    removalFailed,     // that removal failed after all
    removalCompleted,  // the open adaptor is going or gone
    otherRemovalQuery, // Windows asks to remove another device
    deviceChange,      // any other device change
    quit,              // a WM_QUIT taken by one of the run's waits
    systemCommand,     // a window-menu, move or size command: a modal loop of its own
};

enum class RunAction {
    none,
    startRun,            // the click starts a run
    closeNow,            // the window closes
    closeAfterRun,       // the window closes once the run has ended; nothing more is written
    deleteImage,         // the image file goes (or is marked) before the message returns
    deleteImageAndEnd,   // ... and the process ends at once, showing nothing more
    letGoOfAdaptor,      // the handle is closed and the adaptor shown absent
    closeAfterExchanges, // the handle is dead but in use: closed once the exchanges return
    connectAgain,        // the adaptor is looked for anew and its state shown
    dropped,             // not acted on now; the window connects anew after the run
    showIdle,            // a log-off did not happen after all: Upgrade comes back
    awaitSessionEnd,     // a log-off agreed while idle: Upgrade off until it is taken back
};

struct RunAnswer {
    // The message's result where Windows asks: the session may end, the device
    // may go, the command may run.
    bool agree = true;
    RunAction action = RunAction::none;
    bool operator==(const RunAnswer&) const = default;
};

// The answer to `event` in `stage`, with no state beyond the stage; RunModel::handle
// refines it by what was agreed.
RunAnswer answerFor(RunStage stage, RunEvent event);

// How the support log and the tests name an event and an action.
const char* eventName(RunEvent event);
const char* actionName(RunAction action);

// True in the stages where the run holds the adaptor and drops device changes.
bool upgradeInProgress(RunStage stage);

// Why the run stops before its first packet, in the order they count.
enum class RunStop {
    none,           // the run may go on
    closeAsked,     // the window closes once the run has ended; nothing more is shown
    logOffAgreed,   // Windows may end the process at any moment: nothing more is shown
    removalGranted, // Windows is taking the adaptor: the "no adaptor" box
    noAdaptor,      // the run's adaptor is not open any more: the "no adaptor" box
};

// How a run ended.
enum class RunResult {
    stopped,     // stopped before the writing, by a box or by what Windows was told
    notPrepared, // the image file could not be prepared; nothing was sent
    failed,      // the writing failed
    succeeded,   // the adaptor was written
};
// How the support log names it.
const char* resultName(RunResult result);

// What the window shows once a run has ended and its image file is gone.
enum class AfterRun {
    closeWindow,       // a close was asked during the run: the window closes
    awaitSessionEnd,   // a log-off was agreed: nothing more, Upgrade stays off
    showAbsent,        // Windows was granted the adaptor and is taking it
    connectAgain,      // the adaptor is looked for anew and its state shown
    enableIfConnected, // nothing was sent: Upgrade comes back if the adaptor is open
    readVersion,       // the version is read again on the same handle
};

class RunModel {
  public:
    RunStage stage() const { return stage_; }
    bool upgradeInProgress() const { return qdx::upgradeInProgress(stage_); }
    bool writingAdaptor() const { return stage_ == RunStage::writingAdaptor; }

    // Moves to `stage`; back to idle forgets everything the run noted but an agreed
    // log-off, which only Windows takes back, also when it was agreed while idle.
    void enter(RunStage stage);

    // Answers `event` and notes what the end of the run must act on.
    RunAnswer handle(RunEvent event);

    // The one check at the end of every wait before the writing, and at its start.
    // `adaptorOpen`: the run's adaptor handle is still open.
    RunStop stopBeforeWriting(bool adaptorOpen) const;
    // What the window shows once the run has ended; decided before the run forgets.
    AfterRun afterRun(RunResult result) const;

    // A close asked for before the writing: the run writes nothing, then the window closes.
    bool closeAsked() const { return closeAsked_; }
    // The session end was agreed during a run and Windows has not said it goes on:
    // the process may be ended at any moment, so nothing may be written.
    bool logOffAgreed() const { return logOffAgreed_; }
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
    bool logOffAgreed_ = false;
    bool letGo_ = false;
    bool removed_ = false;
    bool changeDropped_ = false;
    bool ownsImage_ = false;
};

} // namespace qdx
