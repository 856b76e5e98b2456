#pragma once
// Which step of Windows' removal protocol for the open adaptor handle a device
// change is, as an event of the run: the link says which step, the run decides and
// acts.
#include <windows.h>

#include <optional>

#include "device_notifications.h"
#include "run_model.h"

namespace qdx::app {

// The run's event for a WM_DEVICECHANGE that belongs to the removal protocol;
// nullopt for every other device change. The message's result is then TRUE when
// the run agrees, BROADCAST_QUERY_DENY when it refuses.
std::optional<qdx::RunEvent> removalEventOf(qdx::win::AdaptorHandleWatch& watch, WPARAM event,
                                            LPARAM data);

} // namespace qdx::app
