/*
 * Looks up four SetupAPI functions in a library loaded at run time and keeps them only as a
 * complete set. The pointers stay valid only while library_ holds the module, so a table taken
 * from the controller must not be used after the controller is gone.
 */
#include "hid_device_controller.h"

#include "system_library.h"

namespace qdx::win {

bool SetupApi::bound() const {
    return GetClassDevs != nullptr && EnumDeviceInterfaces != nullptr &&
           GetDeviceInterfaceDetail != nullptr && DestroyDeviceInfoList != nullptr;
}

SetupApi bindSetupApi(HMODULE module) {
    SetupApi api;
    // A null module gives an unbound table, so the constructor needs no separate check after
    // loading.
    if (module == nullptr) {
        return api;
    }
    api.GetClassDevs = procAddress<decltype(api.GetClassDevs)>(module, "SetupDiGetClassDevsA");
    api.EnumDeviceInterfaces =
        procAddress<decltype(api.EnumDeviceInterfaces)>(module, "SetupDiEnumDeviceInterfaces");
    api.GetDeviceInterfaceDetail = procAddress<decltype(api.GetDeviceInterfaceDetail)>(
        module, "SetupDiGetDeviceInterfaceDetailA");
    api.DestroyDeviceInfoList =
        procAddress<decltype(api.DestroyDeviceInfoList)>(module, "SetupDiDestroyDeviceInfoList");
    if (!api.bound()) {
        return SetupApi{};
    }
    return api;
}

TJvHidDeviceController::TJvHidDeviceController()
    : library_(qdx::win::loadSystemLibrary(L"setupapi.dll")) {
    setupApi_ = qdx::win::bindSetupApi(library_.get());
    if (!setupApi_.bound()) {
        // Without all four the adaptor simply counts as absent; keep nothing loaded.
        library_.reset();
    }
}

} // namespace qdx::win
