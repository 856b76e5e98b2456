#pragma once
// The adaptor's device notifications: arrival and removal of its interface class, and
// the queries and removals that concern the one open adaptor handle.
#include <windows.h>

#include <dbt.h>

#include "unique_any.h"

namespace qdx::win {

using unique_hdevnotify = unique_any<null_traits<HDEVNOTIFY, &::UnregisterDeviceNotification>>;

// Registers `window` for arrival and removal of the adaptor's interface class.
unique_hdevnotify WatchAdaptorInterface(HWND window);

// Registers `window` for queries and removals of `handle`. The registration must be
// released before the handle is closed: Windows keeps a reference to the file.
unique_hdevnotify WatchAdaptorHandle(HWND window, HANDLE handle);

// True when a WM_DEVICECHANGE asks whether the device behind the open handle may be
// removed: the handle is named by its value or by its registration.
bool IsQueryRemoveOf(WPARAM event, LPARAM data, HANDLE open, HDEVNOTIFY registration);

} // namespace qdx::win
