#include "unit1.h"

#include "adaptor_link.h"
#include "command_line.h"
#include "firmware_file.h"
#include "form1_ids.h"
#include "handle_port.h"
#include "port.h"
#include "run_log.h"
#include "startup_trace.h"
#include "texts.h"
#include "upgrade_state.h"
#include "version.h"

#include <optional>
#include <string>

namespace qdx::app {

using namespace qdx::vcl;

namespace {

// The exit code of a run cut short by the end of the session: never 0.
constexpr UINT SessionEndedExitCode = 1;

TFont labelFont() {
    return {.Name = "Trebuchet MS",
            .Height = 16,
            .Bold = true,
            .Color = clWindowText,
            .Charset = ANSI_CHARSET};
}

TFont warningFont() {
    return {.Name = "Trebuchet MS",
            .Height = 13,
            .Bold = true,
            .Color = clRed,
            .Charset = ANSI_CHARSET};
}

TFormDesign form1Design() {
    return {.ClassName = qdx::form1::WindowClass,
            .Caption = qdx::form1::Caption,
            .ClientWidth = 362,
            .ClientHeight = 204,
            .BorderStyle = TBorderStyle::bsSingle,
            .BorderIcons = biSystemMenu | biMinimize,
            .Position = TPosition::poDesktopCenter,
            .Color = clBtnFace,
            .Font = {.Name = "MS Sans Serif",
                     .Height = 11,
                     .Bold = false,
                     .Color = clWindowText,
                     .Charset = DEFAULT_CHARSET}};
}

} // namespace

TForm1::TForm1(TApplication& application)
    : TForm(application, form1Design()), Label2(*this, {.Id = qdx::form1::Label2Id,
                                                        .Left = 13,
                                                        .Top = 12,
                                                        .Caption = qdx::WarningText,
                                                        .Font = warningFont()}),
      Label3(*this, {.Id = qdx::form1::Label3Id,
                     .Left = 21,
                     .Top = 36,
                     .Caption = qdx::CloseOthersText,
                     .Font = warningFont()}),
      Label1(*this, {.Id = qdx::form1::Label1Id,
                     .Left = 29,
                     .Top = 64,
                     .Caption = qdx::ConnectionStateLabel,
                     .Font = labelFont()}),
      Image1(*this, {.Id = qdx::form1::Image1Id,
                     .Bounds = {176, 64, 41, 25},
                     .Bitmap = "CONNECTED",
                     .Transparent = true,
                     // Black in the standard colours, and seen in a high-contrast scheme.
                     .SymbolColor = clBtnText,
                     .AccessibleName = "connected"}),
      Label13(*this, {.Id = qdx::form1::Label13Id,
                      .Left = 30,
                      .Top = 96,
                      .Caption = qdx::HardwareVersionLabel,
                      .Font = labelFont()}),
      Label14(*this, {.Id = qdx::form1::Label14Id,
                      .Left = 150,
                      .Top = 96,
                      .Caption = "",
                      .Font = labelFont()}),
      BitBtn3(*this, {.Id = qdx::form1::BitBtn3Id,
                      .Bounds = {144, 136, 73, 25},
                      .Caption = qdx::UpgradeButtonText}),
      Label4(*this, {.Id = qdx::form1::Label4Id,
                     .Left = 12,
                     .Top = 168,
                     .Caption = qdx::ProgressLabel,
                     .Font = labelFont()}),
      ProgressBar1(*this, {.Id = qdx::form1::ProgressBar1Id,
                           .Bounds = {92, 173, 171, 16},
                           .Min = 0,
                           .Max = 100,
                           .Position = 0,
                           .Step = 1}),
      Label5(*this, {.Id = qdx::form1::Label5Id,
                     .Left = 272,
                     .Top = 168,
                     .Caption = "",
                     .Font = labelFont()}) {
    OnCreate = Bind(this, &TForm1::FormCreate);
    BitBtn3.OnClick = Bind(this, &TForm1::BitBtn3Click);
    SetMessageHandler(WM_DEVICECHANGE, &TForm1::WMDeviceChange);
    SetMessageHandler(WM_QUERYENDSESSION, &TForm1::WMQueryEndSession);
    SetMessageHandler(WM_ENDSESSION, &TForm1::WMEndSession);
    SetMessageHandler(WM_CLOSE, &TForm1::WMClose);
}

void TForm1::FormCreate(TObject* /*Sender*/) {
    startupPhase("components");
    interfaceNotification_ = qdx::win::watchAdaptorInterface(Handle());
    win::AdaptorHandle.reset();
    if (ConnectAdaptor()) {
        startupPhase("connected");
        Image1.SetVisible(true);
        ShowHardwareVersion();
        startupPhase("version");
        // Exactly "/s", and only as the first argument.
        if (firstCommandLineArgument() == "/s") {
            Application().OnIdle = Bind(this, &TForm1::StartUpgradeWhenIdle);
        }
    } else {
        ShowAbsentState();
    }
}

// The window's part in Windows' removal protocol for the open handle.
class TForm1::RemovalSteps final : public RemovableAdaptor {
  public:
    explicit RemovalSteps(TForm1& form) : form_(form) {}

    qdx::RunAnswer answer(qdx::RunEvent event) override { return form_.Answer(event); }
    void letGo() override { form_.LetGoOfAdaptor(); }
    void connectAgain() override {
        form_.RefreshConnectionState();
        // A run enables Upgrade itself once it has ended.
        if (form_.run_.stage() != qdx::RunStage::idle) {
            form_.BitBtn3.SetEnabled(false);
        }
    }

  private:
    TForm1& form_;
};

void TForm1::WMDeviceChange(TMessage& Message) {
    RemovalSteps steps(*this);
    if (const std::optional<LRESULT> answer =
            followRemovalProtocol(handleWatch_, steps, Message.WParam, Message.LParam)) {
        Message.Result = *answer;
        return;
    }
    // Dropped, not replayed, while the upgrade owns the adaptor; the run connects
    // anew once it has ended.
    if (Answer(qdx::RunEvent::deviceChange).action == qdx::RunAction::connectAgain) {
        RefreshConnectionState();
    }
}

qdx::RunAnswer TForm1::Answer(qdx::RunEvent event) {
    const qdx::RunAnswer answer = run_.handle(event);
    logEvent(Application().Log(), event, answer);
    return answer;
}

void TForm1::LetGoOfAdaptor() {
    logClose(Application().Log(), "Windows removes the adaptor");
    win::AdaptorHandle.reset();
    ShowAbsentState();
}

void TForm1::DropDeadAdaptor() {
    logClose(Application().Log(), "the handle is dead");
    win::dropAdaptor(handleWatch_);
}

void TForm1::EnterStage(qdx::RunStage stage) {
    const bool writingEnds = run_.writingAdaptor() && stage != qdx::RunStage::writingAdaptor;
    run_.enter(stage);
    UpgradeInProgress = run_.upgradeInProgress();
    if (writingEnds) {
        // What the user did meanwhile was meant for a window that could not act on
        // it: a click must not reach the Upgrade button enabled again later.
        Application().DropInput();
    }
}

void TForm1::WMQueryEndSession(qdx::vcl::TMessage& Message) {
    // Refused only while the adaptor is written.
    Message.Result = Answer(qdx::RunEvent::queryEndSession).agree ? TRUE : FALSE;
}

void TForm1::WMEndSession(qdx::vcl::TMessage& Message) {
    Message.Result = 0;
    qdx::RunEvent event = qdx::RunEvent::sessionGoesOn;
    if (Message.WParam != FALSE) {
        event = (static_cast<DWORD>(Message.LParam) & ENDSESSION_CLOSEAPP) != 0
                    ? qdx::RunEvent::appMustClose
                    : qdx::RunEvent::sessionEnds;
    }
    // Windows may end the process at any moment once this returns: the image this
    // run wrote goes now, whichever box or wait the run is in.
    switch (Answer(event).action) {
    case qdx::RunAction::deleteImage:
        RemoveTemporaryImage(0);
        break;
    case qdx::RunAction::deleteImageAndEnd:
        RemoveTemporaryImage(0);
        EndWithTheSession();
    case qdx::RunAction::closeNow:
        Close();
        break;
    case qdx::RunAction::showIdle:
        // The run that stopped for the log-off wrote nothing: the window is as usable
        // as before it.
        RefreshConnectionState();
        break;
    default:
        break;
    }
}

void TForm1::EndWithTheSession() {
    // Before the writing, nothing may reach the adaptor once the session has ended;
    // during it, the run must not go on to claim a success it cannot finish. The
    // process ends here, running no clean-up that a transfer still in the driver
    // could trip over.
    logExit(Application().Log(), SessionEndedExitCode);
    ::TerminateProcess(::GetCurrentProcess(), SessionEndedExitCode);
    // Reached only when Windows would not end the process that way.
    ::ExitProcess(SessionEndedExitCode);
}

void TForm1::RemoveTemporaryImage(DWORD patienceMs) {
    temporaryImage_.reset();
    if (!run_.ownsImage()) {
        return;
    }
    // The window stays responsive while another program holds the file. The file
    // stays the run's until it is gone or marked, so that a session end in there
    // still deals with it.
    deleteTemporaryImage(patienceMs, [this](DWORD ms) {
        Application().WaitWhileAnswering(ms);
        return run_.ownsImage();
    });
    logImageRemoval(Application().Log());
    run_.imageGone();
}

void TForm1::WMClose(qdx::vcl::TMessage& Message) {
    // SC_CLOSE and the task-bar entry's "Close window" arrive here too. During a run
    // nothing more is written than has begun, and the window closes after it.
    if (Answer(qdx::RunEvent::closeRequest).action == qdx::RunAction::closeNow) {
        Close();
    }
    Message.Result = 0;
}

void TForm1::RefreshConnectionState() {
    if (ConnectAdaptor()) {
        Image1.SetVisible(true);
        ShowHardwareVersion();
    } else {
        ShowAbsentState();
    }
}

void TForm1::ShowAbsentState() {
    Image1.SetVisible(false);
    Label14.SetCaption("");
    BitBtn3.SetEnabled(false);
}

void TForm1::StartUpgradeWhenIdle(TObject* /*Sender*/, bool& Done) {
    BitBtn3.Click();
    Done = true;
    // One shot: the unattended start never comes back.
    Application().OnIdle = {};
}

bool TForm1::ConnectAdaptor() {
    win::AdaptorSearch search;
    const bool opened = win::ConnectAdaptor(JvHidDeviceController1.SetupApi(), Handle(), &search);
    logSearch(Application().Log(), search);
    if (opened) {
        run_.adaptorConnected();
    }
    // The old registration goes once the new handle's is in place.
    handleWatch_.watch(Handle(), win::AdaptorHandle.get());
    return opened;
}

bool TForm1::ShowHardwareVersion() {
    qdx::win::HandlePort port(win::AdaptorHandle.get());
    const std::optional<std::string> version = qdx::queryVersion(port);
    logVersion(Application().Log(), version);
    // "V?" when the reply is not whole: no number from bytes the adaptor never sent.
    Label14.SetCaption(version.value_or(qdx::UnknownVersionText));
    if (port.lost()) {
        // The driver kept the query: the adaptor is there but cannot be used until
        // it is plugged in anew, which the device change then shows.
        DropDeadAdaptor();
    }
    BitBtn3.SetEnabled(static_cast<bool>(win::AdaptorHandle));
    return version.has_value();
}

} // namespace qdx::app
