#include "device_broadcast.h"

#include <windows.h>

#include <dbt.h>

namespace qdx::sim {

bool broadcastDeviceChange() {
    DWORD_PTR result = 0;
    // A hung window must not stop the simulator: at most two seconds each.
    return SendMessageTimeoutA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0,
                               SMTO_ABORTIFHUNG, 2000, &result) != 0;
}

} // namespace qdx::sim
