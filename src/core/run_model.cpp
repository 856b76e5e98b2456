#include "run_model.h"

namespace qdx {

namespace {

bool beforeWriting(RunStage stage) {
    switch (stage) {
    case RunStage::confirming:
    case RunStage::closingSiblings:
    case RunStage::refusing:
    case RunStage::preparingImage:
        return true;
    default:
        return false;
    }
}

RunAnswer agree(RunAction action = RunAction::none) {
    return {true, action};
}

RunAnswer refuse() {
    return {false, RunAction::none};
}

} // namespace

bool upgradeInProgress(RunStage stage) {
    switch (stage) {
    case RunStage::preparingImage:
    case RunStage::writingAdaptor:
    case RunStage::showingResult:
    case RunStage::removingImage:
    case RunStage::readingVersion:
        return true;
    default:
        return false;
    }
}

RunAnswer answerFor(RunStage stage, RunEvent event) {
    const bool writing = stage == RunStage::writingAdaptor;
    switch (event) {
    case RunEvent::click:
        // One run at a time: a second one would erase and program again.
        return agree(stage == RunStage::idle ? RunAction::startRun : RunAction::none);
    case RunEvent::closeRequest:
    case RunEvent::quit:
        // No box's answer and no wait's end may start the writing once the user has
        // closed the program. From the writing on, the run finishes as it would have,
        // and the window closes after it.
        return agree(beforeWriting(stage) ? RunAction::closeAfterRun : RunAction::closeNow);
    case RunEvent::queryEndSession:
        return writing ? refuse() : agree();
    case RunEvent::sessionEnds:
        // Windows may end the process as soon as the message returns: the file goes
        // now. Before the writing nothing may be sent any more; during it the run
        // cannot finish. After it the adaptor is written: only the file matters.
        if (stage == RunStage::idle) {
            return agree();
        }
        return agree(beforeWriting(stage) || writing ? RunAction::deleteImageAndEnd
                                                     : RunAction::deleteImage);
    case RunEvent::appMustClose:
        // An installer needs the program gone. The writing refused the session end,
        // so no such request can be meant for it; anywhere else the file goes first.
        if (writing) {
            return agree();
        }
        return agree(stage == RunStage::idle ? RunAction::closeNow : RunAction::deleteImageAndEnd);
    case RunEvent::sessionGoesOn:
    case RunEvent::otherRemovalQuery:
        return agree();
    case RunEvent::removalQuery:
        return writing ? refuse() : agree(RunAction::letGoOfAdaptor);
    case RunEvent::removalFailed:
        // While writing the window refused, so the handle is still open.
        return agree(writing ? RunAction::none : RunAction::connectAgain);
    case RunEvent::removalCompleted:
        // The run's transfers hold the handle: it ends on its own failed transfer.
        return agree(writing ? RunAction::closeAfterExchanges : RunAction::letGoOfAdaptor);
    case RunEvent::deviceChange:
        // Dropped, not replayed, while the upgrade owns the adaptor.
        return agree(upgradeInProgress(stage) ? RunAction::dropped : RunAction::connectAgain);
    case RunEvent::systemCommand:
        // A menu or move loop entered between two transfers would hold the writing
        // for as long as the user leaves it open.
        return writing ? refuse() : agree();
    }
    return agree();
}

RunStop RunModel::stopBeforeWriting(bool adaptorOpen) const {
    if (closeAsked_) {
        return RunStop::closeAsked;
    }
    if (logOffAgreed_) {
        return RunStop::logOffAgreed;
    }
    if (adaptorGone()) {
        return RunStop::removalGranted;
    }
    return adaptorOpen ? RunStop::none : RunStop::noAdaptor;
}

AfterRun RunModel::afterRun(RunResult result) const {
    if (closeAsked_) {
        return AfterRun::closeWindow;
    }
    if (logOffAgreed_) {
        return AfterRun::awaitSessionEnd;
    }
    if (connectAfterRun()) {
        // What is there now is known only by looking again.
        return AfterRun::connectAgain;
    }
    if (showAbsentAfterRun()) {
        // Opening it now would make the removal Windows was granted fail.
        return AfterRun::showAbsent;
    }
    switch (result) {
    case RunResult::stopped:
    case RunResult::notPrepared:
        return AfterRun::enableIfConnected;
    case RunResult::failed:
        // The adaptor may be gone or half-written.
        return AfterRun::connectAgain;
    case RunResult::succeeded:
        break;
    }
    return AfterRun::readVersion;
}

void RunModel::enter(RunStage stage) {
    stage_ = stage;
    if (stage == RunStage::idle) {
        closeAsked_ = false;
        letGo_ = false;
        removed_ = false;
        changeDropped_ = false;
    }
}

RunAnswer RunModel::handle(RunEvent event) {
    RunAnswer answer = answerFor(stage_, event);
    const bool inRun = stage_ != RunStage::idle;
    switch (event) {
    case RunEvent::click:
        // Windows may end the process at any moment: no run may begin.
        if (logOffAgreed_) {
            answer.action = RunAction::none;
        }
        break;
    case RunEvent::queryEndSession:
        // Until WM_ENDSESSION(FALSE), the program may be ended without another word:
        // Windows sends it to every program that agreed, whatever the others answer,
        // so an agreement made while idle holds the next click too.
        if (answer.agree) {
            logOffAgreed_ = true;
            if (!inRun) {
                answer.action = RunAction::awaitSessionEnd;
            }
        }
        break;
    case RunEvent::sessionGoesOn:
        // The run it stopped has ended: the window is usable again.
        if (logOffAgreed_ && !inRun) {
            answer.action = RunAction::showIdle;
        }
        logOffAgreed_ = false;
        break;
    default:
        break;
    }
    switch (answer.action) {
    case RunAction::closeAfterRun:
        closeAsked_ = true;
        break;
    case RunAction::letGoOfAdaptor:
        if (inRun) {
            (event == RunEvent::removalCompleted ? removed_ : letGo_) = true;
        }
        break;
    case RunAction::closeAfterExchanges:
        removed_ = true;
        break;
    case RunAction::dropped:
        changeDropped_ = true;
        break;
    default:
        break;
    }
    return answer;
}

const char* eventName(RunEvent event) {
    switch (event) {
    case RunEvent::click:
        return "click";
    case RunEvent::closeRequest:
        return "close request";
    case RunEvent::queryEndSession:
        return "query end session";
    case RunEvent::sessionEnds:
        return "session ends";
    case RunEvent::sessionGoesOn:
        return "session goes on";
    case RunEvent::appMustClose:
        return "session ends, the application must close";
    case RunEvent::removalQuery:
        return "removal query";
    case RunEvent::removalFailed:
        return "removal failed";
    case RunEvent::removalCompleted:
        return "removal completed";
    case RunEvent::otherRemovalQuery:
        return "other removal query";
    case RunEvent::deviceChange:
        return "device change";
    case RunEvent::quit:
        return "quit";
    case RunEvent::systemCommand:
        return "system command";
    }
    return "?";
}

const char* actionName(RunAction action) {
    switch (action) {
    case RunAction::none:
        return "none";
    case RunAction::startRun:
        return "start the run";
    case RunAction::closeNow:
        return "close now";
    case RunAction::closeAfterRun:
        return "close after the run";
    case RunAction::deleteImage:
        return "delete the image";
    case RunAction::deleteImageAndEnd:
        return "delete the image and end";
    case RunAction::letGoOfAdaptor:
        return "let go of the adaptor";
    case RunAction::closeAfterExchanges:
        return "close after the exchanges";
    case RunAction::connectAgain:
        return "connect again";
    case RunAction::dropped:
        return "dropped";
    case RunAction::showIdle:
        return "show the idle window";
    case RunAction::awaitSessionEnd:
        return "await the session end";
    }
    return "?";
}

const char* resultName(RunResult result) {
    switch (result) {
    case RunResult::stopped:
        return "stopped";
    case RunResult::notPrepared:
        return "image not prepared";
    case RunResult::failed:
        return "failed";
    case RunResult::succeeded:
        return "succeeded";
    }
    return "?";
}

} // namespace qdx
