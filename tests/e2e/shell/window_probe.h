#pragma once
// Reads the main window's connection state the way a user sees it.
#include <windows.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "e2e_support.h"

namespace qdx::e2e::shell {

// Simulator options that differ from the defaults only by the log's name.
SimulatorOptions namedSimulator(const std::wstring& name);

struct ConnectionView {
    bool imageVisible = false;
    std::wstring version; // Label14
    bool upgradeEnabled = false;
    std::wstring caption;
};

std::optional<ConnectionView> readConnectionView(HWND window);

// Polls until the window shows the present state with `version`, or the absent
// state; false when it does not within the time.
bool waitForPresent(HWND window, const std::wstring& version,
                    std::chrono::milliseconds timeout = std::chrono::seconds(15));
bool waitForAbsent(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Posts WM_CLOSE and waits for the program's exit code.
std::optional<DWORD> closeAndWait(HWND window, Program& program);

std::ostream& operator<<(std::ostream& out, const ConnectionView& view);

} // namespace qdx::e2e::shell
