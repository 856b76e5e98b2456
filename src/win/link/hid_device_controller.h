#pragma once
// The window's HID controller component. Its one job here: bind the four SetupAPI
// operations at run time, so the program never imports setupapi.dll.
#include <windows.h>

#include <setupapi.h> // types and declarations only

#include "unique_any.h"

namespace qdx::win {

struct SetupApi {
    decltype(&::SetupDiGetClassDevsA) GetClassDevs = nullptr;
    decltype(&::SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces = nullptr;
    decltype(&::SetupDiGetDeviceInterfaceDetailA) GetDeviceInterfaceDetail = nullptr;
    decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList = nullptr;

    bool bound() const;
};

// The four operations from an already loaded module; all null unless every one is
// exported, so a half-bound set can never be called.
SetupApi bindSetupApi(HMODULE module);

// A device information set, given back through the binding that made it.
struct device_info_set {
    const SetupApi* api = nullptr;
    HDEVINFO set = INVALID_HANDLE_VALUE;
};
struct device_info_set_traits {
    using type = device_info_set;
    static type empty() noexcept { return {}; }
    static bool is_valid(const type& h) noexcept {
        return h.api != nullptr && h.set != nullptr && h.set != INVALID_HANDLE_VALUE;
    }
    static void close(const type& h) noexcept { h.api->DestroyDeviceInfoList(h.set); }
};
using unique_hdevinfo = unique_any<device_info_set_traits>;

class TJvHidDeviceController {
  public:
    TJvHidDeviceController();
    ~TJvHidDeviceController() = default; // the module frees the library
    TJvHidDeviceController(const TJvHidDeviceController&) = delete;
    TJvHidDeviceController& operator=(const TJvHidDeviceController&) = delete;

    const qdx::win::SetupApi& SetupApi() const { return setupApi_; }

  private:
    qdx::win::unique_hmodule library_;
    qdx::win::SetupApi setupApi_;
};

} // namespace qdx::win
