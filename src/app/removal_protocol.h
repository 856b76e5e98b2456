#pragma once
// The window's part in Windows' removal protocol for the open adaptor handle: the
// link says which step a device change is, the run decides, the window acts.
#include <windows.h>

#include <optional>

#include "device_notifications.h"
#include "run_model.h"

namespace qdx::app {

// What the window does for the run's answers.
class RemovableAdaptor {
  public:
    // The run's answer to the step.
    virtual qdx::RunAnswer answer(qdx::RunEvent event) = 0;
    // Closes the handle, keeps the registration, shows the adaptor absent.
    virtual void letGo() = 0;
    // Opens the adaptor anew (a new handle, a new registration) and shows its state.
    virtual void connectAgain() = 0;

  protected:
    ~RemovableAdaptor() = default;
};

// Answers a WM_DEVICECHANGE that belongs to the removal protocol as the run answers
// its step. The message's result; nullopt for every other device change.
std::optional<LRESULT> followRemovalProtocol(qdx::win::AdaptorHandleWatch& watch,
                                             RemovableAdaptor& adaptor, WPARAM event, LPARAM data);

} // namespace qdx::app
