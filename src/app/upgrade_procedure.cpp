#include <windows.h>

#include "adaptor_link.h"
#include "adaptor_writing.h"
#include "extract_resource.h"
#include "firmware_file.h"
#include "form_upgrade_view.h"
#include "handle_port.h"
#include "sibling_windows.h"
#include "unit1.h"
#include "upgrade_messages.h"
#include "upgrade_sequence.h"
#include "upgrade_state.h"

namespace {

// The plain boxes of the upgrade: no owner, empty caption.
int PlainBox(const char* text, UINT flags) {
    return ::MessageBoxA(nullptr, text, "", flags);
}

} // namespace

void TForm1::BitBtn3Click(qdx::vcl::TObject* /*Sender*/) {
    // A click while the confirmation box is open, or while a run goes on, would
    // start a second erase-and-program cycle: it does nothing.
    if (upgradeClickActive_) {
        return;
    }
    upgradeClickActive_ = true;
    const qdx::win::scope_exit clickDone([this] { upgradeClickActive_ = false; });
    RunUpgrade();
    // Upgrade was disabled while a box had the window, so the focus came back to
    // the form: as when the window opened, Space and Enter must press it at once.
    if (BitBtn3.Enabled()) {
        FocusControl(BitBtn3);
    }
}

void TForm1::RunUpgrade() {
    confirming_ = true;
    const int answer = PlainBox(ConfirmUpgradeText, MB_OKCANCEL);
    confirming_ = false;
    if (closeRequested_) {
        // The user closed the program while it asked: no upgrade, whatever the
        // answer. Closed once this click's handlers have returned.
        closeRequested_ = false;
        ::PostMessageA(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    if (answer == IDCANCEL) {
        return;
    }
    // A device change handled while the box was open may have found no adaptor.
    if (!AdaptorHandle) {
        PlainBox(NoAdaptorText, MB_ICONERROR);
        return;
    }
    // An application that stays open may still hold the adaptor and talk to it.
    const std::vector<std::string> stillOpen = CloseSiblingWindows();
    if (!stillOpen.empty()) {
        PlainBox(SiblingsStillOpenText(stillOpen).c_str(), MB_ICONERROR);
        return;
    }
    BitBtn3.SetEnabled(false);
    UpgradeInProgress = true;

    // Only a file this run wrote is deleted: one that could not be replaced is
    // somebody else's.
    ownsTemporaryImage_ =
        ExtractResource(FirmwareResourceName, FirmwareResourceType, TemporaryImagePath);
    temporaryImage_ = OpenTemporaryImage();
    const std::optional<ProgrammedPages> pages =
        temporaryImage_ ? ReadVerifiedPages(temporaryImage_.get()) : std::nullopt;
    if (!pages) {
        // Nothing has reached the adaptor: the user may simply try again.
        PlainBox(ImageNotPreparedText, MB_ICONERROR);
        RemoveTemporaryImage(TemporaryImageReleaseWaitMs);
        // Unless Windows took the adaptor while the box waited.
        BitBtn3.SetEnabled(static_cast<bool>(AdaptorHandle));
        UpgradeInProgress = false;
        return;
    }

    // Programmed from the verified copy: what another process does to the file
    // from here on cannot reach the adaptor.
    AdaptorWriting writing;
    writing.window = Handle();
    writing.writing = &writingAdaptor_;
    writing.dropLostAdaptor = [this] { DropLostAdaptor(); };
    writing.showResult = [](const char* text, UINT flags) { PlainBox(text, flags); };
    std::optional<qdx::UpgradeFailure> failure;
    {
        qdx::win::HandlePort port(AdaptorHandle.get());
        FormUpgradeView view(*this);
        failure = WriteAdaptorThenReport(writing, port, view, *pages);
    }
    RemoveTemporaryImage(TemporaryImageReleaseWaitMs);

    if (adaptorLetGo_) {
        // Windows took the adaptor while the box waited: absent until it is back.
        ShowAbsentState();
    } else if (failure || !ShowHardwareVersion()) {
        // After success the version is read on the same handle; when that exchange
        // fails (the adaptor was unplugged while the box was open, as it asks, or
        // has stopped answering), the window reconnects to show what is really
        // there. After a failure the adaptor may be gone or half-written: reconnect
        // at once.
        RefreshConnectionState();
    }
    UpgradeInProgress = false;
}
