#pragma once
// The device interface class the adaptor's driver exposes: what discovery searches
// and what the device notifications watch.
#include <windows.h>

namespace qdx::win {

// {1B65BEDD-1D6A-11D6-807D-82B3DAB6C625}
inline constexpr GUID AdaptorInterfaceGuid = {
    0x1B65BEDD, 0x1D6A, 0x11D6, {0x80, 0x7D, 0x82, 0xB3, 0xDA, 0xB6, 0xC6, 0x25}};

} // namespace qdx::win
