/*
 * Registers a window for device broadcasts and sorts the WM_DEVICECHANGE messages that come back.
 * watch() ties a registration to one handle, eventFor() decides whether a message concerns it, and
 * removalStepOf() turns that answer into a removal step. The registration and the handle value are
 * set and cleared together, so after release() no message matches until the next watch().
 */
#include "device_notifications.h"

#include <cstddef>
#include <utility>

#include "adaptor_interface.h"

namespace qdx::win {

unique_hdevnotify watchAdaptorInterface(HWND window) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = AdaptorInterfaceGuid;
    // Without a registration the window still acts on the general device changes.
    return unique_hdevnotify(
        ::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
}

DeviceNotificationCalls& systemDeviceNotificationCalls() {
    class SystemCalls final : public DeviceNotificationCalls {
      public:
        HDEVNOTIFY registerFor(HWND window, DEV_BROADCAST_HANDLE& filter) override {
            return ::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        void unregister(HDEVNOTIFY registration) noexcept override {
            ::UnregisterDeviceNotification(registration);
        }
    };
    // Each registration keeps a pointer to this object for its own release, so it has to live
    // beyond this call.
    static SystemCalls calls;
    return calls;
}

void AdaptorHandleWatch::watch(HWND window, HANDLE handle) {
    unique_handle_registration registration;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        DEV_BROADCAST_HANDLE filter{};
        filter.dbch_size = sizeof(filter);
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = handle;
        // Without one the window still acts on the general device changes.
        registration.reset({&calls_, calls_.registerFor(window, filter)});
    }
    // The previous registration goes only once the new one is in place.
    release();
    registration_ = std::move(registration);
    // With a null handle or a failed registration the watch ends up empty, and the old
    // registration is gone all the same.
    handle_ = registration_ ? handle : nullptr;
}

void AdaptorHandleWatch::release() noexcept {
    registration_.reset();
    handle_ = nullptr;
}

std::optional<WPARAM> AdaptorHandleWatch::eventFor(WPARAM event, LPARAM data) const {
    switch (event) {
    case DBT_DEVICEQUERYREMOVE:
    case DBT_DEVICEQUERYREMOVEFAILED:
    case DBT_DEVICEREMOVEPENDING:
    case DBT_DEVICEREMOVECOMPLETE:
        break;
    default:
        return std::nullopt;
    }
    // Without a registration both stored values are null, and a record with a null field would
    // match them below.
    if (data == 0 || !registration_) {
        return std::nullopt;
    }
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    // The record must reach past both fields compared below: 32 bytes in a 64-bit build, 20 in a
    // 32-bit one.
    if (header->dbch_devicetype != DBT_DEVTYP_HANDLE ||
        header->dbch_size < offsetof(DEV_BROADCAST_HANDLE, dbch_eventguid)) {
        return std::nullopt;
    }
    const auto* target = reinterpret_cast<const DEV_BROADCAST_HANDLE*>(data);
    if (target->dbch_hdevnotify == registration_.get().registration ||
        target->dbch_handle == handle_) {
        return event;
    }
    return std::nullopt;
}

std::optional<RemovalStep> removalStepOf(AdaptorHandleWatch& watch, WPARAM event, LPARAM data) {
    const std::optional<WPARAM> ours = watch.eventFor(event, data);
    if (!ours) {
        // A query that carries no handle record also counts as otherQuery; a completed removal of
        // another device gives nullopt.
        return event == DBT_DEVICEQUERYREMOVE ? std::optional(RemovalStep::otherQuery)
                                              : std::nullopt;
    }
    switch (*ours) {
    case DBT_DEVICEQUERYREMOVE:
        return RemovalStep::query;
    case DBT_DEVICEQUERYREMOVEFAILED:
        return RemovalStep::queryFailed;
    // Pending and completed removal both land here. The first one releases the registration, so a
    // completion after a pending notice no longer matches and gives nullopt.
    default:
        // No later query about this handle may open the adaptor again.
        watch.release();
        return RemovalStep::removed;
    }
}

} // namespace qdx::win
