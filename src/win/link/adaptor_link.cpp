#include "adaptor_link.h"

#include "device_notifications.h"

#include <memory>
#include <string>

namespace qdx::win {

// The record sizes the platform expects in cbSize; any other value makes the
// queries fail with ERROR_INVALID_USER_BUFFER.
#if defined(_WIN64)
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5);
#endif

qdx::win::unique_handle AdaptorHandle;

namespace {

// The detail record's fixed part: its size field and the first path character.
constexpr DWORD DetailFixedSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);

void showDetailFailure(HWND mainWindow, DWORD error, DWORD requiredSize) {
    const std::string text = std::to_string(static_cast<unsigned long>(error)) + "," +
                             std::to_string(static_cast<unsigned long>(requiredSize));
    ::SetWindowTextA(mainWindow, text.c_str());
}

// Records how the search ended, for the log; the last error is that step's.
void ended(AdaptorSearch* search, const char* outcome) {
    if (search != nullptr) {
        search->outcome = outcome;
        search->error = ::GetLastError();
    }
}

} // namespace

qdx::win::unique_hfile OpenAdaptor(const qdx::win::SetupApi& api, HWND mainWindow,
                                   AdaptorSearch* search) {
    if (!api.bound()) {
        ended(search, "SetupAPI could not be loaded");
        return {};
    }
    // Declared before the set so the set is destroyed first, then the record.
    std::unique_ptr<std::byte[]> record;
    const qdx::win::unique_hdevinfo devices(
        qdx::win::device_info_set{&api, api.GetClassDevs(&AdaptorInterfaceGuid, nullptr, nullptr,
                                                         DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)});
    if (!devices) {
        ended(search, "the device list could not be read");
        return {};
    }
    const HDEVINFO set = devices.get().set;

    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
    // Only the first interface is tried; a second adaptor is never looked at.
    if (!api.EnumDeviceInterfaces(set, nullptr, &AdaptorInterfaceGuid, 0, &interfaceData)) {
        ended(search, "no adaptor interface present");
        return {};
    }

    // Fails by design (no record); only the size it reports matters.
    DWORD requiredSize = 0;
    api.GetDeviceInterfaceDetail(set, &interfaceData, nullptr, 0, &requiredSize, nullptr);
    // A device gone since the enumeration reports no usable size: writing cbSize
    // into a smaller block would overrun it.
    if (requiredSize < DetailFixedSize) {
        ended(search, "the interface went before its details were read");
        return {};
    }

    record = std::make_unique_for_overwrite<std::byte[]>(requiredSize);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(record.get());
    // The platform's own size for this build: a fixed 32-bit count fails every
    // query in a 64-bit process.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!api.GetDeviceInterfaceDetail(set, &interfaceData, detail, requiredSize, &requiredSize,
                                      nullptr)) {
        const DWORD error = ::GetLastError();
        showDetailFailure(mainWindow, error, requiredSize);
        ::SetLastError(error);
        ended(search, "the interface details could not be read");
        return {};
    }

    // Overlapped, so that every transfer can be given up at its limit (HandlePort).
    qdx::win::unique_hfile opened(::CreateFileA(
        detail->DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
    ended(search, opened ? "opened" : "the device could not be opened");
    if (search != nullptr) {
        search->devicePath = detail->DevicePath;
        if (opened) {
            search->error = ERROR_SUCCESS;
        }
    }
    return opened;
}

bool ConnectAdaptor(const qdx::win::SetupApi& api, HWND mainWindow, AdaptorSearch* search) {
    // A connect always reopens, even when the same adaptor is still there.
    if (search != nullptr) {
        search->closedOpenHandle = static_cast<bool>(AdaptorHandle);
    }
    AdaptorHandle.reset();
    qdx::win::unique_hfile opened = OpenAdaptor(api, mainWindow, search);
    if (!opened) {
        return false;
    }
    AdaptorHandle.reset(opened.release());
    return true;
}

void dropAdaptor(qdx::win::AdaptorHandleWatch& watch) {
    watch.release();
    AdaptorHandle.reset();
}

} // namespace qdx::win
