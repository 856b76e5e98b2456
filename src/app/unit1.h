#pragma once
// The main window: the warning, the connection state, the hardware version, the
// Upgrade button and the upgrade's phase and progress.
#include <windows.h>

#include "application.h"
#include "bit_btn.h"
#include "device_notifications.h"
#include "form.h"
#include "geometry.h"
#include "hid_device_controller.h"
#include "image.h"
#include "label.h"
#include "progress_bar.h"
#include "form_progress_display.h"
#include "handle_port.h"
#include "run_platform.h"
#include "session_end_block.h"
#include "upgrade_run.h"

#include <optional>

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
    // Every Windows event reaches the run through its one door.
    void WMDeviceChange(qdx::vcl::TMessage& Message);
    void WMQueryEndSession(qdx::vcl::TMessage& Message);
    void WMEndSession(qdx::vcl::TMessage& Message);
    void WMClose(qdx::vcl::TMessage& Message);
    // Upgrade: the run, from the confirmation to what the window shows after it.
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
    // The window and the adaptor as the run sees them.
    class RunSide final : public qdx::RunWindow, public qdx::RunAdaptor {
      public:
        explicit RunSide(TForm1& form) : form_(form) {}

        void enableUpgrade(bool enabled) override { form_.BitBtn3.SetEnabled(enabled); }
        bool upgradeEnabled() override { return form_.BitBtn3.Enabled(); }
        void focusUpgrade() override { form_.FocusControl(form_.BitBtn3); }
        void close() override { form_.Close(); }
        void postClose() override;
        void stageEntered(qdx::RunStage stage) override;
        qdx::ProgressDisplay& display() override { return form_.display_; }
        void holdSessionEnd() override;
        void releaseSessionEnd() override { sessionEndBlock_.reset(); }
        [[noreturn]] void endProcess(unsigned exitCode) override;

        bool isOpen() override;
        qdx::AdaptorPort& port() override;
        unsigned lastError() override { return ::GetLastError(); }
        void dropDead() override { form_.DropDeadAdaptor(); }
        void letGo() override { form_.LetGoOfAdaptor(); }
        void showConnectionState() override { form_.RefreshConnectionState(); }
        bool showVersion() override { return form_.ShowHardwareVersion(); }
        void showAbsent() override { form_.ShowAbsentState(); }

      private:
        TForm1& form_;
        std::optional<qdx::win::HandlePort> port_;
        std::optional<SessionEndBlock> sessionEndBlock_;
    };

    void ShowAbsentState();
    // Windows takes the adaptor: the handle is closed and the window shows it absent
    // until the next device change.
    void LetGoOfAdaptor();
    // The handle is dead (a transfer given up, the device removed under the run): it
    // and its registration go.
    void DropDeadAdaptor();
    // The phase text and the bar, and the whole run's share on the task-bar button.
    FormProgressDisplay display_;
    RunPlatform platform_;
    RunSide side_;
    // The one run: what it is doing, and what Windows told it.
    qdx::UpgradeRun run_;
    // Declared last, so released before the window and the handle go.
    qdx::win::unique_hdevnotify interfaceNotification_;
    qdx::win::AdaptorHandleWatch handleWatch_;
};

} // namespace qdx::app
