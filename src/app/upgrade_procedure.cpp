#include <windows.h>

#include "adaptor_link.h"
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
    if (PlainBox(ConfirmUpgradeText, MB_OKCANCEL) == IDCANCEL) {
        return;
    }
    // A device change handled while the box was open may have found no adaptor.
    if (!AdaptorHandle) {
        PlainBox(NoAdaptorText, MB_ICONERROR);
        return;
    }
    CloseSiblingWindows();
    BitBtn3.SetEnabled(false);
    UpgradeInProgress = true;

    ExtractResource(FirmwareResourceName, FirmwareResourceType, TemporaryImagePath);
    qdx::win::unique_hfile file = OpenTemporaryImage();
    const std::optional<ProgrammedPages> pages =
        file ? ReadVerifiedPages(file.get()) : std::nullopt;
    if (!pages) {
        // Nothing has reached the adaptor: the user may simply try again.
        PlainBox(ImageNotPreparedText, MB_ICONERROR);
        file.reset();
        ::DeleteFileA(TemporaryImagePath);
        BitBtn3.SetEnabled(true);
        UpgradeInProgress = false;
        return;
    }

    // Programmed from the verified copy: what another process does to the file
    // from here on cannot reach the adaptor.
    qdx::win::HandlePort port(AdaptorHandle.get());
    FormUpgradeView view(*this);
    const std::optional<qdx::UpgradeFailure> failure = qdx::runUpgradeExchanges(port, view, *pages);

    if (!failure) {
        PlainBox(UpgradeSuccessText, MB_ICONINFORMATION);
    } else {
        PlainBox(qdx::describeFailure(*failure).c_str(), MB_ICONERROR);
    }
    file.reset();
    ::DeleteFileA(TemporaryImagePath);

    if (!failure) {
        ShowHardwareVersion();
    } else {
        // The adaptor may be gone or half-written: show what is really there.
        RefreshConnectionState();
    }
    UpgradeInProgress = false;
}
