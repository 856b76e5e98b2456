#pragma once
// Finding and opening the adaptor by its device interface class. The one open
// handle lives in AdaptorHandle until the next connect.
#include <windows.h>

#include <string>

#include "adaptor_interface.h"
#include "hid_device_controller.h"
#include "unique_any.h"

namespace qdx::win {

class AdaptorHandleWatch;

// 0 when no adaptor is open; never INVALID_HANDLE_VALUE.
extern qdx::win::unique_handle AdaptorHandle;

// What a search found: the device path opened or tried, or why there was none,
// with the Windows error of the step that ended it.
struct AdaptorSearch {
    std::string devicePath;
    const char* outcome = "not searched";
    DWORD error = ERROR_SUCCESS;
    // The connect closed an adaptor handle that was open before it searched.
    bool closedOpenHandle = false;
};

// The first present adaptor opened for overlapped I/O; empty when there is none.
// When its interface details cannot be read, the main window's caption becomes
// "<error>,<required size>" and stays so.
qdx::win::unique_hfile OpenAdaptor(const qdx::win::SetupApi& api, HWND mainWindow,
                                   AdaptorSearch* search = nullptr);

// Closes the open handle, if any, then searches anew. True when an adaptor is open.
bool ConnectAdaptor(const qdx::win::SetupApi& api, HWND mainWindow,
                    AdaptorSearch* search = nullptr);

// Closes the open handle after a transfer on it was given up: the driver holds
// that transfer, so nothing more may go over the handle. Its registration goes
// with it, so that no later removal query about it opens the adaptor again. The
// window reconnects.
void dropAdaptor(qdx::win::AdaptorHandleWatch& watch);

} // namespace qdx::win
