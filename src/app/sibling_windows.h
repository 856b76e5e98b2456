#pragma once
// The adaptor's other applications, closed before the upgrade writes to it.
#include <string>
#include <vector>

namespace qdx::app {

// Asks each sibling application's window, in a fixed order, to close, and gives
// each a few seconds to be gone. Returns the titles of those still there after
// that: such an application may still hold the adaptor open and talk to it.
std::vector<std::string> closeSiblingWindows();

} // namespace qdx::app
