#include "hid_device_controller.h"

namespace qdx::win {
namespace {

// GetProcAddress returns a generic function pointer; the cast through void(*)()
// is the documented way to reach the real signature without a cast warning.
template <typename Fn> Fn procAddress(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

} // namespace

bool SetupApi::bound() const {
    return GetClassDevs != nullptr && EnumDeviceInterfaces != nullptr &&
           GetDeviceInterfaceDetail != nullptr && DestroyDeviceInfoList != nullptr;
}

SetupApi bindSetupApi(HMODULE module) {
    SetupApi api;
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

} // namespace qdx::win

TJvHidDeviceController::TJvHidDeviceController() : library_(::LoadLibraryA("SetupApi.dll")) {
    setupApi_ = qdx::win::bindSetupApi(library_.get());
    if (!setupApi_.bound()) {
        // Without all four the adaptor simply counts as absent; keep nothing loaded.
        library_.reset();
    }
}
