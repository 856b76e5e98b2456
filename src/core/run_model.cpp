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
        // The box's answer must not start a run the user has closed the program on.
        return agree(stage == RunStage::confirming ? RunAction::closeAfterRun
                                                   : RunAction::closeNow);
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
    }
    return agree();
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
    const RunAnswer answer = answerFor(stage_, event);
    const bool inRun = stage_ != RunStage::idle;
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

} // namespace qdx
