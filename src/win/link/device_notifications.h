#pragma once
// The adaptor's device notifications: arrival and removal of its interface class, and
// Windows' removal protocol for the one open adaptor handle.
#include <windows.h>

#include <dbt.h>

#include <optional>

#include "unique_any.h"

namespace qdx::win {

// Registers `window` for arrival and removal of the adaptor's interface class.
unique_hdevnotify watchAdaptorInterface(HWND window);

// The registration calls, behind one seam, so that a test can follow each registration.
class DeviceNotificationCalls {
  public:
    virtual ~DeviceNotificationCalls() = default;
    virtual HDEVNOTIFY registerFor(HWND window, DEV_BROADCAST_HANDLE& filter) = 0;
    virtual void unregister(HDEVNOTIFY registration) noexcept = 0;
};

// RegisterDeviceNotification for a window, UnregisterDeviceNotification.
DeviceNotificationCalls& systemDeviceNotificationCalls();

// A registration, released through the calls that made it.
struct handle_registration {
    DeviceNotificationCalls* calls = nullptr;
    HDEVNOTIFY registration = nullptr;
};
struct handle_registration_traits {
    using type = handle_registration;
    static type empty() noexcept { return {}; }
    static bool is_valid(const type& h) noexcept { return h.registration != nullptr; }
    static void close(const type& h) noexcept { h.calls->unregister(h.registration); }
};
using unique_handle_registration = unique_any<handle_registration_traits>;

// The registration for the open adaptor handle. It outlives the handle when Windows
// asks to remove the device: only through it does the window hear that the removal
// failed (open again) or went through (let go for good).
class AdaptorHandleWatch {
  public:
    explicit AdaptorHandleWatch(
        DeviceNotificationCalls& calls = systemDeviceNotificationCalls()) noexcept
        : calls_(calls) {}

    // Registers `window` for `handle` (none for a null handle); the previous
    // registration is released once the new one is in place.
    void watch(HWND window, HANDLE handle);
    void release() noexcept;

    // The event code of a WM_DEVICECHANGE about the watched device, named by the
    // handle it was registered for or by the registration itself; nullopt otherwise.
    std::optional<WPARAM> eventFor(WPARAM event, LPARAM data) const;

  private:
    DeviceNotificationCalls& calls_;
    unique_handle_registration registration_;
    HANDLE handle_ = nullptr; // the value registered; it may be closed since
};

// A step of Windows' removal protocol, as the link sees it.
enum class RemovalStep {
    query,       // Windows asks to remove the open adaptor
    queryFailed, // that removal failed after all
    removed,     // the open adaptor is going or gone; the registration is released
    otherQuery,  // Windows asks to remove some other device
};

// The step a WM_DEVICECHANGE is of the removal protocol: a query about the open
// handle, its failure, its pending or completed removal (which releases the
// registration, so that no later query about it can open the adaptor again), or a
// query about any other handle. nullopt for every other device change.
std::optional<RemovalStep> removalStepOf(AdaptorHandleWatch& watch, WPARAM event, LPARAM data);

} // namespace qdx::win
