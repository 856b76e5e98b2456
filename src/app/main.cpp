// Start-up: the title, the single-instance lock shared with the adaptor's main
// application, then the main window and its message loop.
#include <windows.h>

#include "application.h"
#include "dpi.h"
#include "error_mode.h"
#include "instance_lock.h"
#include "message_boxes.h"
#include "startup_trace.h"
#include "system_library.h"
#include "unique_any.h"
#include "unit1.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
    qdx::win::FailCriticalErrorsQuietly();
    // Before anything else can load a library: never from the program's own folder.
    qdx::win::RestrictDllSearchToSystem();
    StartupPhase("entry");
    // Before the first window: every window then learns its monitor's dpi.
    qdx::vcl::DeclareDpiAwareness();
    // Held for the whole run; declared first so it is let go after the window.
    qdx::win::unique_handle instanceLock;

    qdx::vcl::TApplication Application(instance);
    Application.Initialize();
    Application.SetTitle("Quillodex Upgrade Firmware");
    StartupPhase("application");

    // Without its descriptor the mutex gets the default one: still a working lock.
    const qdx::win::unique_hlocal descriptor = qdx::app::SharedLockDescriptor();
    SECURITY_ATTRIBUTES shared{sizeof(shared), descriptor.get(), FALSE};
    const HANDLE mutex = ::CreateMutexA(descriptor ? &shared : nullptr, FALSE, "Quillodex");
    const DWORD lastError = ::GetLastError();
    instanceLock.reset(mutex);

    if (qdx::app::LockOutcomeOf(lastError) == qdx::app::LockOutcome::HeldElsewhere) {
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
