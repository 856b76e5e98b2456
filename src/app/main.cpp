// Start-up: the title, the single-instance lock shared with the adaptor's main
// application, then the main window and its message loop.
#include <windows.h>

#include "application.h"
#include "dpi.h"
#include "message_dlg.h"
#include "startup_trace.h"
#include "unique_any.h"
#include "unit1.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
    StartupPhase("entry");
    // Before the first window: every window then learns its monitor's dpi.
    qdx::vcl::DeclareDpiAwareness();
    // Held for the whole run; declared first so it is let go after the window.
    qdx::win::unique_handle instanceLock;

    qdx::vcl::TApplication Application(instance);
    Application.Initialize();
    Application.SetTitle("Quillodex Upgrade Firmware");
    StartupPhase("application");

    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, "Quillodex");
    const DWORD lastError = ::GetLastError();
    instanceLock.reset(mutex);

    if (lastError == ERROR_ALREADY_EXISTS) {
        qdx::vcl::MessageDlg("Application or upgrade program is already running!",
                             qdx::vcl::TMsgDlgType::mtInformation, qdx::vcl::TMsgDlgButtons::mbOK,
                             0);
        return 0;
    }
    // Any other outcome, a failed creation included, runs as the first instance.
    StartupPhase("lock");
    TForm1* Form1 = nullptr;
    Application.CreateForm(Form1);
    StartupPhase("form-created");
    Application.Run();
    return 0;
}
