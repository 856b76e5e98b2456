#include "device_notifications.h"

#include <cstddef>

#include "adaptor_link.h"

namespace qdx::win {

namespace {

// Without a registration the window still acts on the general device changes.
unique_hdevnotify Register(HWND window, void* filter) {
    return unique_hdevnotify(
        ::RegisterDeviceNotificationA(window, filter, DEVICE_NOTIFY_WINDOW_HANDLE));
}

} // namespace

unique_hdevnotify WatchAdaptorInterface(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = AdaptorInterfaceGuid;
    return Register(window, &filter);
}

unique_hdevnotify WatchAdaptorHandle(HWND window, HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof(filter);
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = handle;
    return Register(window, &filter);
}

bool IsQueryRemoveOf(WPARAM event, LPARAM data, HANDLE open, HDEVNOTIFY registration) {
    if (event != DBT_DEVICEQUERYREMOVE || data == 0 || open == nullptr) {
        return false;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (header->dbch_devicetype != DBT_DEVTYP_HANDLE ||
        header->dbch_size < offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid)) {
        return false;
    }
    const auto* target = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(data);
    return target->dbch_handle == open ||
           (registration != nullptr && target->dbch_hdevnotify == registration);
}

} // namespace qdx::win
