// Stands in for the adaptor's other applications: one top-level window per title.
// When a window is asked to close it appends its title and the number of host
// writes the simulator has logged by then to a record file, so a test can tell the
// order of the closes and whether any of them came after the upgrade's traffic.
//
//   qdx_sibling_apps.exe RECORD SIMLOG [--hung TITLE | --stays TITLE]
//
// The window titled TITLE hangs for good inside its WM_CLOSE handler, like an
// application that has stopped answering (--hung), or takes WM_CLOSE and stays
// (--stays). Prints "ready" once every window exists; runs until it is killed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sibling_window.h"
#include "unique_any.h"

namespace {

using qdx::e2e::SiblingAnswer;

std::wstring recordPath;
std::wstring simulatorLog;

int hostWritesLogged() {
    const qdx::win::unique_hfile file(::CreateFileW(
        simulatorLog.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return -1;
    }
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    int count = 0;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '>') {
            ++count;
        }
        lineStart = c == '\n';
    }
    return count;
}

void record(const std::wstring& title) {
    const std::string line =
        std::string(title.begin(), title.end()) + "\t" + std::to_string(hostWritesLogged()) + "\n";
    const qdx::win::unique_hfile file(::CreateFileW(recordPath.c_str(), FILE_APPEND_DATA,
                                                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        std::fprintf(stderr, "qdx_sibling_apps: cannot open the record file (%lu)\n",
                     ::GetLastError());
        return;
    }
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace

int main() {
    int argc = 0;
    const qdx::win::unique_hlocal arguments(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    auto* const argv = static_cast<wchar_t**>(arguments.get());
    if (argv == nullptr) {
        return 1;
    }
    const bool named =
        argc == 5 && (std::wstring(argv[3]) == L"--hung" || std::wstring(argv[3]) == L"--stays");
    if (argc != 3 && !named) {
        std::fprintf(stderr,
                     "usage: qdx_sibling_apps RECORD SIMLOG [--hung TITLE | --stays TITLE]\n");
        return 2;
    }
    recordPath = argv[1];
    simulatorLog = argv[2];
    const std::wstring odd = named ? argv[4] : L"";
    const SiblingAnswer oddAnswer = named && std::wstring(argv[3]) == L"--hung"
                                        ? SiblingAnswer::hangs
                                        : SiblingAnswer::staysOpen;

    std::vector<std::unique_ptr<qdx::e2e::SiblingWindow>> windows;
    for (const wchar_t* title : qdx::e2e::kSiblingTitles) {
        windows.push_back(std::make_unique<qdx::e2e::SiblingWindow>(
            title, title == odd ? oddAnswer : SiblingAnswer::closes, [title] { record(title); },
            10));
        if (windows.back()->window() == nullptr) {
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        ::Sleep(INFINITE);
    }
}
