#include "upgrade_run.h"

#include "logging_port.h"
#include "run_log.h"
#include "texts.h"

#include <algorithm>
#include <cstdlib>

namespace qdx {

namespace {

// The session end, sleep and removal refused exactly while the exchanges run: a box
// left open must not keep the machine awake or refuse a log-off.
class SessionEndHeld {
  public:
    explicit SessionEndHeld(RunWindow& window) : window_(window) { window_.holdSessionEnd(); }
    SessionEndHeld(const SessionEndHeld&) = delete;
    SessionEndHeld& operator=(const SessionEndHeld&) = delete;
    ~SessionEndHeld() { window_.releaseSessionEnd(); }

  private:
    RunWindow& window_;
};

// The window's display, with its messages answered through the run.
class AnsweringView final : public UpgradeView {
  public:
    AnsweringView(ProgressDisplay& display, std::function<void()> answer)
        : display_(display), answer_(std::move(answer)) {}

    void setPhaseText(const char* text) override { display_.setPhaseText(text); }
    int barPosition() override { return display_.barPosition(); }
    void setBarPosition(int position) override { display_.setBarPosition(position); }
    void setBarMax(int maximum) override { display_.setBarMax(maximum); }
    void processMessages() override { answer_(); }

  private:
    ProgressDisplay& display_;
    std::function<void()> answer_;
};

} // namespace

std::optional<RunResult> UpgradeRun::click() {
    // A click while the confirmation box is open, or while a run goes on, would start
    // a second erase-and-program cycle: it does nothing.
    if (handle(RunEvent::click).action != RunAction::startRun) {
        return std::nullopt;
    }
    const RunResult result = runUpgrade();
    endRun(result);
    enter(RunStage::idle);
    // Upgrade was disabled while a box had the window, so the focus came back to the
    // form: as when the window opened, Space and Enter must press it at once.
    if (s_.window.upgradeEnabled()) {
        s_.window.focusUpgrade();
    }
    // Written once nothing of the run is left to wait for: support reads from it how
    // the run ended, and that the window showed its final state from here on.
    logRunEnded(s_.log, result);
    return result;
}

RunAnswer UpgradeRun::handle(RunEvent event) {
    const RunAnswer answer = model_.handle(event);
    logEvent(s_.log, event, answer);
    switch (answer.action) {
    case RunAction::closeNow:
        s_.window.close();
        break;
    case RunAction::deleteImage:
        // Windows may end the process at any moment once the message returns.
        removeImage(0);
        break;
    case RunAction::deleteImageAndEnd:
        removeImage(0);
        endWithTheSession();
    case RunAction::letGoOfAdaptor:
        s_.adaptor.letGo();
        break;
    case RunAction::connectAgain:
    case RunAction::showIdle:
        showConnectionState();
        break;
    case RunAction::awaitSessionEnd:
        // Upgrade comes back only if Windows says the session goes on.
        s_.window.enableUpgrade(false);
        break;
    case RunAction::none:
    case RunAction::startRun:
    case RunAction::closeAfterRun:
    case RunAction::closeAfterExchanges:
    case RunAction::dropped:
        // Acted on where the run next looks, or after it.
        break;
    }
    return answer;
}

RunResult UpgradeRun::runUpgrade() {
    if (!confirmAndCloseSiblings()) {
        return RunResult::stopped;
    }
    s_.window.enableUpgrade(false);
    enter(RunStage::preparingImage);

    // Only a file this run wrote is deleted: one that could not be replaced is
    // somebody else's. A part of the image goes as the whole one would.
    const ImageWritten written = s_.image.write([this] {
        model_.imageWritten();
        removeImage(ImageReleaseWaitMs);
    });
    logImagePrepared(s_.log, written.written, written.error);
    if (written.written) {
        model_.imageWritten();
    }
    // The extraction's box and its deletion retry let messages in.
    if (!mayGoOn()) {
        return RunResult::stopped;
    }
    const std::optional<ProgrammedPages> pages = s_.image.readVerified();
    logImageVerified(s_.log, pages.has_value());
    if (!pages) {
        // Nothing has reached the adaptor: the user may simply try again.
        s_.pump.dropInput();
        s_.boxes.show(BoxKind::refusal, ImageNotPreparedText);
        return RunResult::notPrepared;
    }
    // Nothing lets a message in between this last look at the run and the writing.
    if (!mayGoOn()) {
        return RunResult::stopped;
    }
    return writeAndReport(*pages);
}

bool UpgradeRun::confirmAndCloseSiblings() {
    enter(RunStage::confirming);
    // Keys typed before the box appeared were meant for something else, and OK is its
    // default button: only input made while it shows may answer it.
    s_.pump.dropInput();
    // Only OK consents: none is a box that could not be shown or a quit that ended it.
    if (s_.boxes.show(BoxKind::confirmation, ConfirmUpgradeText) != BoxAnswer::ok || !mayGoOn()) {
        return false;
    }
    enter(RunStage::closingSiblings);
    // An application that stays open may still hold the adaptor and talk to it.
    const SiblingsClosed siblings =
        s_.siblings.closeAll([this](unsigned ms) { waitAnswering(ms); });
    logSiblings(s_.log, siblings.closed, siblings.stillOpen);
    if (!mayGoOn()) {
        return false;
    }
    if (!siblings.stillOpen.empty()) {
        return refuse(siblingsStillOpenText(siblings.stillOpen));
    }
    return true;
}

bool UpgradeRun::mayGoOn() {
    // What arrived since the last wait counts too.
    answerWaiting();
    const RunStop stop = model_.stopBeforeWriting(s_.adaptor.isOpen());
    logStop(s_.log, stop);
    switch (stop) {
    case RunStop::none:
        return true;
    case RunStop::removalGranted:
    case RunStop::noAdaptor:
        return refuse(NoAdaptorText);
    case RunStop::closeAsked:
    case RunStop::logOffAgreed:
        // The window closes, or Windows may end the process at any moment: nothing
        // more is shown.
        break;
    }
    return false;
}

bool UpgradeRun::refuse(const std::string& text) {
    enter(RunStage::refusing);
    s_.pump.dropInput();
    s_.boxes.show(BoxKind::refusal, text);
    return false;
}

RunResult UpgradeRun::writeAndReport(const ProgrammedPages& pages) {
    std::optional<UpgradeFailure> failure;
    enter(RunStage::writingAdaptor);
    {
        const SessionEndHeld held(s_.window);
        // Programmed from the verified copy: what another process does to the file
        // from here on cannot reach the adaptor.
        LoggingPort port(s_.adaptor.port(), s_.log, [this] { return s_.adaptor.lastError(); });
        AnsweringView view(s_.window.display(), [this] { answerWaiting(); });
        failure = runUpgradeExchanges(port, view, pages);
    }
    enter(RunStage::showingResult);
    // A dead handle kept open while the box waits would keep Windows from finishing
    // the removal, and a re-plug during the box could go unseen.
    const bool lost = failure && failure->io.lost;
    if (lost || model_.adaptorGone()) {
        s_.adaptor.dropDead();
    }
    // What the user did meanwhile was meant for a window that could not act on it.
    s_.pump.dropInput();
    if (failure) {
        s_.boxes.show(BoxKind::failure, describeFailure(*failure));
        return RunResult::failed;
    }
    s_.boxes.show(BoxKind::success, UpgradeSuccessText);
    return RunResult::succeeded;
}

void UpgradeRun::endRun(RunResult result) {
    enter(RunStage::removingImage);
    removeImage(ImageReleaseWaitMs);
    enter(RunStage::readingVersion);
    switch (model_.afterRun(result)) {
    case AfterRun::closeWindow:
        // Closed once this click's handlers have returned.
        s_.window.postClose();
        break;
    case AfterRun::awaitSessionEnd:
        // Upgrade comes back only if Windows says the session goes on.
        s_.window.enableUpgrade(false);
        break;
    case AfterRun::showAbsent:
        s_.adaptor.showAbsent();
        break;
    case AfterRun::connectAgain:
        s_.adaptor.showConnectionState();
        break;
    case AfterRun::enableIfConnected:
        s_.window.enableUpgrade(s_.adaptor.isOpen());
        break;
    case AfterRun::readVersion:
        // When that exchange fails (the adaptor was unplugged while the box was open,
        // as it asks, or has stopped answering), the window looks again to show what
        // is really there.
        if (!s_.adaptor.showVersion()) {
            s_.adaptor.showConnectionState();
        }
        break;
    }
    // Keys typed during the deletion and the version read were made before Upgrade
    // came back: they must not start another run.
    s_.pump.dropInput();
}

void UpgradeRun::enter(RunStage stage) {
    model_.enter(stage);
    s_.window.stageEntered(stage);
}

void UpgradeRun::answerWaiting() {
    if (s_.pump.answerWaiting()) {
        handle(RunEvent::quit);
    }
}

void UpgradeRun::waitAnswering(unsigned ms) {
    const std::uint64_t end = s_.clock.nowMs() + ms;
    for (;;) {
        answerWaiting();
        const std::uint64_t now = s_.clock.nowMs();
        if (now >= end) {
            return;
        }
        s_.pump.sleep(static_cast<unsigned>(end - now));
    }
}

void UpgradeRun::removeImage(unsigned patienceMs) {
    s_.image.close();
    if (!model_.ownsImage()) {
        return;
    }
    // The window stays responsive while another program holds the file (a virus
    // scanner, an indexer). The file stays the run's until it is gone or marked, so
    // that a session end meanwhile still deals with it.
    const std::uint64_t start = s_.clock.nowMs();
    for (;;) {
        const DeleteTry tried = s_.image.tryDelete();
        if (tried == DeleteTry::gone) {
            break;
        }
        const std::uint64_t waited = s_.clock.nowMs() - start;
        if (tried == DeleteTry::failed || waited >= patienceMs) {
            // The program runs elevated, as this needs.
            s_.image.markForRestart();
            break;
        }
        waitAnswering(
            static_cast<unsigned>(std::min<std::uint64_t>(ImageRetryStepMs, patienceMs - waited)));
        if (!model_.ownsImage()) {
            return; // dealt with meanwhile
        }
    }
    logImageRemoval(s_.log, s_.image.exists());
    model_.imageGone();
}

void UpgradeRun::showConnectionState() {
    s_.adaptor.showConnectionState();
    // A run enables Upgrade itself once it has ended; an agreed log-off keeps it off.
    if (model_.stage() != RunStage::idle || model_.logOffAgreed()) {
        s_.window.enableUpgrade(false);
    }
}

void UpgradeRun::endWithTheSession() {
    // Before the writing, nothing may reach the adaptor once the session has ended;
    // during it, the run must not go on to claim a success it cannot finish. The
    // process ends here, running no clean-up that a transfer still in the driver
    // could trip over.
    logExit(s_.log, SessionEndedExitCode);
    s_.window.endProcess(SessionEndedExitCode);
    std::abort(); // endProcess does not return
}

} // namespace qdx
