// Stands in for the adaptor's other applications: one top-level window per title.
// When a window is asked to close it appends its title and the number of host
// writes the simulator has logged by then to a record file, so a test can tell the
// order of the closes and whether any of them came after the upgrade's traffic.
//
//   qdx_sibling_apps.exe RECORD SIMLOG [--hung TITLE]
//
// The window titled TITLE runs on a thread of its own that sleeps for good inside its
// WM_CLOSE handler, like an application that has stopped answering. Prints "ready"
// once every window exists; runs until it is killed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kTitles[] = {
    L"Quillodex v1.0", L"Quillobox v1.0", L"Quillobox 1.0", L"Quillotron Test Tools", L"Quillomem",
};
constexpr wchar_t kClassName[] = L"QdxSiblingApp";

std::wstring recordPath;
std::wstring simulatorLog;
std::wstring hungTitle;

int hostWritesLogged() {
    HANDLE file = ::CreateFileW(simulatorLog.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    ::CloseHandle(file);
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
    HANDLE file = ::CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qdx_sibling_apps: cannot open the record file (%lu)\n",
                     ::GetLastError());
        return;
    }
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::wstring titleOf(HWND window) {
    wchar_t text[128] = {};
    ::GetWindowTextW(window, text, 128);
    return text;
}

LRESULT CALLBACK siblingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        const std::wstring title = titleOf(window);
        record(title);
        if (title == hungTitle) {
            for (;;) {
                ::Sleep(INFINITE);
            }
        }
        ::DestroyWindow(window);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND createSibling(const wchar_t* title) {
    return ::CreateWindowExW(0, kClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                             80, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

void pumpMessages() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

DWORD WINAPI hungThread(void* created) {
    const HWND window = createSibling(hungTitle.c_str());
    ::SetEvent(static_cast<HANDLE>(created));
    if (window != nullptr) {
        pumpMessages();
    }
    return 0;
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return 1;
    }
    if (argc != 3 && !(argc == 5 && std::wstring(argv[3]) == L"--hung")) {
        std::fprintf(stderr, "usage: qdx_sibling_apps RECORD SIMLOG [--hung TITLE]\n");
        return 2;
    }
    recordPath = argv[1];
    simulatorLog = argv[2];
    if (argc == 5) {
        hungTitle = argv[4];
    }

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = siblingProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (::RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    for (const wchar_t* title : kTitles) {
        if (title == hungTitle) {
            HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
            HANDLE thread = ::CreateThread(nullptr, 0, hungThread, created, 0, nullptr);
            if (created == nullptr || thread == nullptr) {
                return 1;
            }
            ::WaitForSingleObject(created, INFINITE);
            ::CloseHandle(thread);
            ::CloseHandle(created);
        } else if (createSibling(title) == nullptr) {
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    pumpMessages();
    return 0;
}
