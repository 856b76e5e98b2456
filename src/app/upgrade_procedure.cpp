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
#include "upgrade_state.h"

namespace qdx::app {

using qdx::vcl::plainBox;

void TForm1::BitBtn3Click(qdx::vcl::TObject* /*Sender*/) {
    // A click while the confirmation box is open, or while a run goes on, would
    // start a second erase-and-program cycle: it does nothing.
    if (run_.handle(qdx::RunEvent::click).action != qdx::RunAction::startRun) {
        return;
    }
    RunUpgrade();
    const bool closeAsked = run_.closeAsked();
    EnterStage(qdx::RunStage::idle);
    if (closeAsked) {
        // The user closed the program while it asked: no upgrade, whatever the
        // answer. Closed once this click's handlers have returned.
        ::PostMessageA(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    // Upgrade was disabled while a box had the window, so the focus came back to
    // the form: as when the window opened, Space and Enter must press it at once.
    if (BitBtn3.Enabled()) {
        FocusControl(BitBtn3);
    }
}

void TForm1::RunUpgrade() {
    if (!ConfirmAndCloseSiblings()) {
        return;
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
    temporaryImage_ = openTemporaryImage();
    const std::optional<ProgrammedPages> pages =
        temporaryImage_ ? readVerifiedPages(temporaryImage_.get()) : std::nullopt;
    logImageVerified(Application().Log(), pages.has_value());
    if (!pages) {
        // Nothing has reached the adaptor: the user may simply try again.
        plainBox(ImageNotPreparedText, MB_ICONERROR);
        EndRun(RunEnd::notPrepared);
        return;
    }
    // Nothing lets a message in between the last look at the adaptor and here.
    WriteAndReport(*pages);
}

bool TForm1::ConfirmAndCloseSiblings() {
    EnterStage(qdx::RunStage::confirming);
    const int answer = plainBox(ConfirmUpgradeText, MB_OKCANCEL);
    if (run_.closeAsked() || answer == IDCANCEL) {
        return false;
    }
    EnterStage(qdx::RunStage::closingSiblings);
    // A device change handled while the box was open may have found no adaptor.
    if (!win::AdaptorHandle) {
        return Refuse(NoAdaptorText);
    }
    // An application that stays open may still hold the adaptor and talk to it.
    const std::vector<std::string> stillOpen = closeSiblingWindows();
    logSiblings(Application().Log(), stillOpen);
    if (!stillOpen.empty()) {
        return Refuse(siblingsStillOpenText(stillOpen).c_str());
    }
    // Windows may have been granted the adaptor while the siblings closed.
    if (!win::AdaptorHandle || run_.adaptorGone()) {
        return Refuse(NoAdaptorText);
    }
    return true;
}

bool TForm1::Refuse(const char* text) {
    EnterStage(qdx::RunStage::refusing);
    plainBox(text, MB_ICONERROR);
    return false;
}

void TForm1::WriteAndReport(std::span<const std::uint8_t, qdx::ProgrammedSize> pages) {
    // A local class may call the form's private members.
    class FormReport final : public WritingReport {
      public:
        explicit FormReport(TForm1& form) : form_(form) {}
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
    EndRun(failure ? RunEnd::failed : RunEnd::succeeded);
}

void TForm1::EndRun(RunEnd end) {
    EnterStage(qdx::RunStage::removingImage);
    RemoveTemporaryImage(TemporaryImageReleaseWaitMs);
    EnterStage(qdx::RunStage::readingVersion);
    if (run_.connectAfterRun()) {
        // The adaptor was removed, or a device change was dropped, while the run
        // held it: what is there now is known only by looking again.
        RefreshConnectionState();
    } else if (end == RunEnd::notPrepared) {
        // Nothing was sent; Upgrade comes back unless Windows took the adaptor
        // while the box waited.
        BitBtn3.SetEnabled(static_cast<bool>(win::AdaptorHandle));
    } else if (run_.showAbsentAfterRun()) {
        // Windows took the adaptor while the box waited: absent until it is back.
        ShowAbsentState();
    } else if (end == RunEnd::failed || !ShowHardwareVersion()) {
        // After success the version is read on the same handle; when that exchange
        // fails (the adaptor was unplugged while the box was open, as it asks, or
        // has stopped answering), the window reconnects to show what is really
        // there. After a failure the adaptor may be gone or half-written: reconnect
        // at once.
        RefreshConnectionState();
    }
}

} // namespace qdx::app
