#pragma once
// The main window: the warning, the connection state, the hardware version, the
// Upgrade button and the upgrade's phase and progress.
#include <windows.h>

#include <cstdint>

#include "application.h"
#include "bit_btn.h"
#include "device_notifications.h"
#include "form.h"
#include "hid_device_controller.h"
#include "image.h"
#include "label.h"
#include "progress_bar.h"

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
    TJvHidDeviceController JvHidDeviceController1;

    // Event handlers.
    void FormCreate(qdx::vcl::TObject* Sender);
    void WMDeviceChange(qdx::vcl::TMessage& Message);
    void WMQueryEndSession(qdx::vcl::TMessage& Message);
    void WMEndSession(qdx::vcl::TMessage& Message);
    void WMClose(qdx::vcl::TMessage& Message);
    void BitBtn3Click(qdx::vcl::TObject* Sender);
    void StartUpgradeWhenIdle(qdx::vcl::TObject* Sender, bool& Done);

    // The adaptor link, for this window.
    HANDLE OpenAdaptor();
    bool ConnectAdaptor();
    bool SendCommand(std::uint16_t code, std::uint32_t address, std::uint8_t arg1,
                     std::uint8_t arg2, std::uint8_t arg3, std::uint8_t arg4);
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
    // A transfer was given up: the handle and its registration go.
    void DropLostAdaptor();
    // Deletes the image this run wrote, waiting at most `patienceMs` for another
    // program to let go of it.
    void RemoveTemporaryImage(DWORD patienceMs);
    void RunUpgrade();

    // Set from the click on Upgrade until its procedure returns: one upgrade at a time.
    bool upgradeClickActive_ = false;
    // While the exchanges run: the session may not end, the adaptor may not go.
    bool writingAdaptor_ = false;
    // Windows took the adaptor away; cleared by the next connect.
    bool adaptorLetGo_ = false;
    // A close request while the confirmation is open cancels the run, then closes.
    bool confirming_ = false;
    bool closeRequested_ = false;
    // The temporary image while a run holds it, and whether this run wrote it.
    qdx::win::unique_hfile temporaryImage_;
    bool ownsTemporaryImage_ = false;
    // Declared last, so released before the window and the handle go.
    qdx::win::unique_hdevnotify interfaceNotification_;
    qdx::win::AdaptorHandleWatch handleWatch_;
};
