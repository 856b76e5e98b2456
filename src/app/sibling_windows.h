#pragma once
// The adaptor's other applications, closed before the upgrade writes to it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qdx::app {

// Asks each sibling application's window, in a fixed order, to close, and gives
// each a few seconds to be gone. Returns the titles of those still there after
// that: such an application may still hold the adaptor open and talk to it.
// `wait` waits the given milliseconds while the window answers what is sent to it: a
// sibling that sends this window a message while it goes must not be kept waiting.
// The titles whose windows all closed go to `closed`, when given.
std::vector<std::string> closeSiblingWindows(const std::function<void(DWORD ms)>& wait,
                                             std::vector<std::string>* closed = nullptr);

} // namespace qdx::app
