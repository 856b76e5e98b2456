// Start-up: the title, the single-instance lock shared with the adaptor's main
// application, then the main window and its message loop.
#include <windows.h>

#include "application.h"
#include "dpi.h"
#include "error_mode.h"
#include "instance_lock.h"
#include "log_file.h"
#include "message_boxes.h"
#include "program_log.h"
#include "run_log.h"
#include "startup_trace.h"
#include "system_library.h"
#include "texts.h"
#include "unique_any.h"
#include "unit1.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
    qdx::win::failCriticalErrorsQuietly();
    // Before anything else can load a library: never from the program's own folder.
    qdx::win::restrictDllSearchToSystem();
    qdx::app::startupPhase("entry");
    // Before the first window: every window then learns its monitor's dpi.
    qdx::vcl::declareDpiAwareness();
    // Held for the whole run; declared first so it is let go after the window.
    qdx::win::unique_handle instanceLock;
    // Outlives the application object, whose boxes write to it.
    const std::unique_ptr<qdx::LogSink> log =
        qdx::vcl::openSupportLog(qdx::vcl::supportLogFolder());

    qdx::vcl::TApplication Application(instance);
    Application.Initialize();
    Application.SetLog(*log);
    qdx::app::logStart(*log);
    Application.SetTitle(qdx::ApplicationTitle);
    qdx::app::startupPhase("application");

    // Without its descriptor the mutex gets the default one: still a working lock.
    const qdx::win::unique_hlocal descriptor = qdx::app::sharedLockDescriptor();
    SECURITY_ATTRIBUTES shared{sizeof(shared), descriptor.get(), FALSE};
    const HANDLE mutex = ::CreateMutexA(descriptor ? &shared : nullptr, FALSE, "Quillodex");
    const DWORD lastError = ::GetLastError();
    instanceLock.reset(mutex);

    if (qdx::app::lockOutcomeOf(lastError) == qdx::app::LockOutcome::heldElsewhere) {
        qdx::vcl::MessageDlg(qdx::AlreadyRunningText, qdx::vcl::TMsgDlgType::mtInformation,
                             qdx::vcl::TMsgDlgButtons::mbOK, 0);
        qdx::logExit(*log, 0);
        return 0;
    }
    // Any other outcome, a failed creation included, runs as the first instance.
    qdx::app::startupPhase("lock");
    qdx::app::TForm1* Form1 = nullptr;
    Application.CreateForm(Form1);
    qdx::app::startupPhase("form-created");
    Application.Run();
    qdx::logExit(*log, 0);
    return 0;
}
