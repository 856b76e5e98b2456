#include "unit1.h"

#include "adaptor_link.h"
#include "command_line.h"
#include "form1_ids.h"
#include "program_log.h"
#include "removal_protocol.h"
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
                     .Font = labelFont()}),
      display_(Label5, ProgressBar1, application.Taskbar()), platform_(application), side_(*this),
      run_({side_, side_, platform_, platform_, platform_, platform_, platform_,
            application.Log()}) {
    OnCreate = Bind(this, &TForm1::FormCreate);
    BitBtn3.OnClick = Bind(this, &TForm1::BitBtn3Click);
    SetMessageHandler(WM_DEVICECHANGE, &TForm1::WMDeviceChange);
    SetMessageHandler(WM_QUERYENDSESSION, &TForm1::WMQueryEndSession);
    SetMessageHandler(WM_ENDSESSION, &TForm1::WMEndSession);
    SetMessageHandler(WM_CLOSE, &TForm1::WMClose);
    // The window menu, a move or a size is a loop of Windows' own: entered between
    // two transfers it would hold the writing for as long as the user leaves it open.
    application.MayEnterModalLoop = [this] {
        return run_.handle(qdx::RunEvent::systemCommand).agree;
    };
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

void TForm1::WMDeviceChange(TMessage& Message) {
    // A step of Windows' removal protocol for the open handle is answered by the run;
    // any other device change is acted on, or dropped while the upgrade owns the
    // adaptor and looked at once the run has ended.
    const std::optional<qdx::RunEvent> step =
        removalEventOf(handleWatch_, Message.WParam, Message.LParam);
    const qdx::RunAnswer answer = run_.handle(step.value_or(qdx::RunEvent::deviceChange));
    if (step) {
        Message.Result = answer.agree ? TRUE : BROADCAST_QUERY_DENY;
    }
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

void TForm1::WMQueryEndSession(qdx::vcl::TMessage& Message) {
    // Refused only while the adaptor is written.
    Message.Result = run_.handle(qdx::RunEvent::queryEndSession).agree ? TRUE : FALSE;
}

void TForm1::WMEndSession(qdx::vcl::TMessage& Message) {
    Message.Result = 0;
    qdx::RunEvent event = qdx::RunEvent::sessionGoesOn;
    if (Message.WParam != FALSE) {
        event = (static_cast<DWORD>(Message.LParam) & ENDSESSION_CLOSEAPP) != 0
                    ? qdx::RunEvent::appMustClose
                    : qdx::RunEvent::sessionEnds;
    }
    // Windows may end the process at any moment once this returns: the run deletes
    // the image it wrote now, whichever box or wait it is in.
    run_.handle(event);
}

void TForm1::WMClose(qdx::vcl::TMessage& Message) {
    // SC_CLOSE and the task-bar entry's "Close window" arrive here too. During a run
    // nothing more is written than has begun, and the window closes after it.
    run_.handle(qdx::RunEvent::closeRequest);
    Message.Result = 0;
}

void TForm1::BitBtn3Click(qdx::vcl::TObject* /*Sender*/) {
    run_.click();
}

void TForm1::RunSide::postClose() {
    ::PostMessageA(form_.Handle(), WM_CLOSE, 0, 0);
}

void TForm1::RunSide::stageEntered(qdx::RunStage stage) {
    UpgradeInProgress = qdx::upgradeInProgress(stage);
}

void TForm1::RunSide::holdSessionEnd() {
    sessionEndBlock_.emplace(form_.Handle());
}

void TForm1::RunSide::endProcess(unsigned exitCode) {
    ::TerminateProcess(::GetCurrentProcess(), exitCode);
    // Reached only when Windows would not end the process that way.
    ::ExitProcess(exitCode);
}

bool TForm1::RunSide::isOpen() {
    return static_cast<bool>(win::AdaptorHandle);
}

qdx::AdaptorPort& TForm1::RunSide::port() {
    return port_.emplace(win::AdaptorHandle.get());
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
