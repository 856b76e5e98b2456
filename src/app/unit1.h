#pragma once
// The main window: the warning, the connection state, the hardware version, the
// Upgrade button and the upgrade's phase and progress.
#include <windows.h>

#include <cstdint>
#include <span>

#include "application.h"
#include "bit_btn.h"
#include "device_notifications.h"
#include "form.h"
#include "geometry.h"
#include "hid_device_controller.h"
#include "image.h"
#include "label.h"
#include "progress_bar.h"
#include "removal_protocol.h"
#include "run_model.h"

namespace qdx::app {

class TForm1 : public qdx::vcl::TForm {
  public:
    explicit TForm1(qdx::vcl::TApplication& application);

    // Components, in the order they are created; all exist before FormCreate.
    qdx::vcl::TLabel Label2;
    qdx::vcl::TLabel Label3;
    qdx::vcl::TLabel Label1;
    qdx::vcl::TImage Image1;
    qdx::vcl::TLabel Label13;
    qdx::vcl::TLabel Label14;
    qdx::vcl::TBitBtn BitBtn3;
    qdx::vcl::TLabel Label4;
    qdx::vcl::TProgressBar ProgressBar1;
    qdx::vcl::TLabel Label5;
    win::TJvHidDeviceController JvHidDeviceController1;

    // Event handlers.
    void FormCreate(qdx::vcl::TObject* Sender);
    void WMDeviceChange(qdx::vcl::TMessage& Message);
    void WMQueryEndSession(qdx::vcl::TMessage& Message);
    void WMEndSession(qdx::vcl::TMessage& Message);
    void WMClose(qdx::vcl::TMessage& Message);
    void BitBtn3Click(qdx::vcl::TObject* Sender);
    void StartUpgradeWhenIdle(qdx::vcl::TObject* Sender, bool& Done);

    // The adaptor link, for this window.
    bool ConnectAdaptor();
    // Queries the version into Label14 and enables the Upgrade button. False when
    // the exchange did not move all its bytes ("V?" shown).
    bool ShowHardwareVersion();
    // Reconnects and shows the present or the absent state.
    void RefreshConnectionState();

  private:
    class RemovalSteps;

    void ShowAbsentState();
    // Windows takes the adaptor: the handle is closed and the window shows it absent
    // until the next device change.
    void LetGoOfAdaptor();
    // The handle is dead (a transfer given up, the device removed under the run): it
    // and its registration go.
    void DropDeadAdaptor();
    // The run's answer to a Windows event, logged.
    qdx::RunAnswer Answer(qdx::RunEvent event);
    // The one door for the run's stages: keeps UpgradeInProgress true to the run,
    // and drops the input that queued while the adaptor was written.
    void EnterStage(qdx::RunStage stage);
    // Deletes the image this run wrote, waiting at most `patienceMs` for another
    // program to let go of it; marks it for deletion at restart after that.
    void RemoveTemporaryImage(DWORD patienceMs);
    // The run was cut short by the end of the session: nothing more may happen.
    [[noreturn]] void EndWithTheSession();
    // The run from the confirmation to its result; how it ended.
    qdx::RunResult RunUpgrade();
    // Asks, then closes the adaptor's other applications; false when the run stops
    // there, its box shown.
    bool ConfirmAndCloseSiblings();
    // The one check at the end of every wait before the writing, and right before
    // it: false when the run stops there, having shown what is true.
    bool MayGoOn();
    // Says why the run does not start; false.
    bool Refuse(const char* text);
    // Writes the verified pages and shows the result.
    qdx::RunResult WriteAndReport(std::span<const std::uint8_t, qdx::ProgrammedSize> pages);
    // Removes the image, then shows what the run decides is true.
    void EndRun(qdx::RunResult result);

    // What the run is doing, and what happened during it that it must act on.
    qdx::RunModel run_;
    // The temporary image while a run reads it.
    qdx::win::unique_hfile temporaryImage_;
    // Declared last, so released before the window and the handle go.
    qdx::win::unique_hdevnotify interfaceNotification_;
    qdx::win::AdaptorHandleWatch handleWatch_;
};

} // namespace qdx::app
