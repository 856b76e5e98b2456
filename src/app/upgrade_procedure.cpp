#include <windows.h>

#include "adaptor_link.h"
#include "adaptor_writing.h"
#include "extract_resource.h"
#include "firmware_file.h"
#include "form_upgrade_view.h"
#include "handle_port.h"
#include "logging_port.h"
#include "message_boxes.h"
#include "run_log.h"
#include "sibling_windows.h"
#include "unit1.h"
#include "texts.h"
#include "upgrade_sequence.h"

namespace qdx::app {

using qdx::vcl::plainBox;

void TForm1::BitBtn3Click(qdx::vcl::TObject* /*Sender*/) {
    // A click while the confirmation box is open, or while a run goes on, would
    // start a second erase-and-program cycle: it does nothing.
    if (run_.handle(qdx::RunEvent::click).action != qdx::RunAction::startRun) {
        return;
    }
    const qdx::RunResult result = RunUpgrade();
    EndRun(result);
    EnterStage(qdx::RunStage::idle);
    // Upgrade was disabled while a box had the window, so the focus came back to
    // the form: as when the window opened, Space and Enter must press it at once.
    if (BitBtn3.Enabled()) {
        FocusControl(BitBtn3);
    }
    // Written once nothing of the run is left to wait for: support reads from it how
    // the run ended, and that the window showed its final state from here on.
    logRunEnded(Application().Log(), result);
}

qdx::RunResult TForm1::RunUpgrade() {
    if (!ConfirmAndCloseSiblings()) {
        return qdx::RunResult::stopped;
    }
    BitBtn3.SetEnabled(false);
    EnterStage(qdx::RunStage::preparingImage);

    // Only a file this run wrote is deleted: one that could not be replaced is
    // somebody else's. A part of the image goes as the whole one would.
    const bool written = win::ExtractResource(FirmwareResourceName, FirmwareResourceType,
                                              TemporaryImagePath, [this] {
                                                  run_.imageWritten();
                                                  RemoveTemporaryImage(TemporaryImageReleaseWaitMs);
                                              });
    logImagePrepared(Application().Log(), written, ::GetLastError());
    if (written) {
        run_.imageWritten();
    }
    // The extraction's box and its deletion retry let messages in.
    if (!MayGoOn()) {
        return qdx::RunResult::stopped;
    }
    temporaryImage_ = openTemporaryImage();
    const std::optional<ProgrammedPages> pages =
        temporaryImage_ ? readVerifiedPages(temporaryImage_.get()) : std::nullopt;
    logImageVerified(Application().Log(), pages.has_value());
    if (!pages) {
        // Nothing has reached the adaptor: the user may simply try again.
        plainBox(ImageNotPreparedText, MB_ICONERROR);
        return qdx::RunResult::notPrepared;
    }
    // Nothing lets a message in between the last look at the run and the writing.
    if (!MayGoOn()) {
        return qdx::RunResult::stopped;
    }
    return WriteAndReport(*pages);
}

bool TForm1::ConfirmAndCloseSiblings() {
    EnterStage(qdx::RunStage::confirming);
    // Only OK consents: 0 is a box that could not be shown or a quit that ended it.
    if (plainBox(ConfirmUpgradeText, MB_OKCANCEL) != IDOK || !MayGoOn()) {
        return false;
    }
    EnterStage(qdx::RunStage::closingSiblings);
    // An application that stays open may still hold the adaptor and talk to it.
    std::vector<std::string> closed;
    const std::vector<std::string> stillOpen =
        closeSiblingWindows([this](DWORD ms) { Application().WaitWhileAnswering(ms); }, &closed);
    logSiblings(Application().Log(), closed, stillOpen);
    if (!MayGoOn()) {
        return false;
    }
    if (!stillOpen.empty()) {
        return Refuse(siblingsStillOpenText(stillOpen).c_str());
    }
    return true;
}

bool TForm1::MayGoOn() {
    const qdx::RunStop stop = run_.stopBeforeWriting(static_cast<bool>(win::AdaptorHandle));
    logStop(Application().Log(), stop);
    switch (stop) {
    case qdx::RunStop::none:
        return true;
    case qdx::RunStop::removalGranted:
    case qdx::RunStop::noAdaptor:
        return Refuse(NoAdaptorText);
    case qdx::RunStop::closeAsked:
    case qdx::RunStop::logOffAgreed:
        // The window closes, or Windows may end the process at any moment: nothing
        // more is shown.
        break;
    }
    return false;
}

bool TForm1::Refuse(const char* text) {
    EnterStage(qdx::RunStage::refusing);
    plainBox(text, MB_ICONERROR);
    return false;
}

qdx::RunResult TForm1::WriteAndReport(std::span<const std::uint8_t, qdx::ProgrammedSize> pages) {
    // A local class may call the form's private members.
    class FormReport final : public WritingReport {
      public:
        explicit FormReport(TForm1& form) : form_(form) {}
        void enterStage(qdx::RunStage stage) override { form_.EnterStage(stage); }
        void dropAdaptor() override { form_.DropDeadAdaptor(); }
        void showResult(const char* text, UINT flags) override {
            form_.Application().Taskbar().showResult((flags & MB_ICONMASK) == MB_ICONERROR,
                                                     [&] { plainBox(text, flags); });
        }

      private:
        TForm1& form_;
    };
    FormReport report(*this);
    // Programmed from the verified copy: what another process does to the file
    // from here on cannot reach the adaptor.
    AdaptorWriting writing;
    writing.window = Handle();
    writing.run = &run_;
    writing.report = &report;
    std::optional<qdx::UpgradeFailure> failure;
    {
        qdx::win::HandlePort handlePort(win::AdaptorHandle.get());
        qdx::LoggingPort port(handlePort, Application().Log(), [] { return ::GetLastError(); });
        FormUpgradeView view(*this);
        failure = writeAdaptorThenReport(writing, port, view, pages);
    }
    return failure ? qdx::RunResult::failed : qdx::RunResult::succeeded;
}

void TForm1::EndRun(qdx::RunResult result) {
    EnterStage(qdx::RunStage::removingImage);
    RemoveTemporaryImage(TemporaryImageReleaseWaitMs);
    EnterStage(qdx::RunStage::readingVersion);
    switch (run_.afterRun(result)) {
    case qdx::AfterRun::closeWindow:
        // Closed once this click's handlers have returned.
        ::PostMessageA(Handle(), WM_CLOSE, 0, 0);
        break;
    case qdx::AfterRun::awaitSessionEnd:
        // Upgrade comes back only if Windows says the session goes on.
        BitBtn3.SetEnabled(false);
        break;
    case qdx::AfterRun::showAbsent:
        ShowAbsentState();
        break;
    case qdx::AfterRun::connectAgain:
        RefreshConnectionState();
        break;
    case qdx::AfterRun::enableIfConnected:
        BitBtn3.SetEnabled(static_cast<bool>(win::AdaptorHandle));
        break;
    case qdx::AfterRun::readVersion:
        // When that exchange fails (the adaptor was unplugged while the box was
        // open, as it asks, or has stopped answering), the window reconnects to show
        // what is really there.
        if (!ShowHardwareVersion()) {
            RefreshConnectionState();
        }
        break;
    }
}

} // namespace qdx::app
