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

} // namespace qdx::win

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
