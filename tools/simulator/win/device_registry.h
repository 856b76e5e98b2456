#pragma once
// The three registry entries that make Wine's SetupAPI report the adaptor's
// device interface as present.
#include <string>

namespace qdx::sim {

inline constexpr const char* AdaptorInterfaceClass = "{1b65bedd-1d6a-11d6-807d-82b3dab6c625}";

// "qdxsim#device#000N#{...}": the device path without its "\\?\" prefix.
std::string interfaceLinkName(int index);

// Empty on success, else what failed.
std::string registerInterface(int index);
std::string unregisterInterface(int index);

// Every entry any simulator may have left behind.
std::string removeAllInterfaces();

} // namespace qdx::sim
