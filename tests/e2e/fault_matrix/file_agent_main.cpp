// Another process working on the upgrade's temporary file while the program runs:
//   fm_file_agent tamper PATH   waits for PATH to appear, then rewrites 16 bytes of its
//                               fourth page as often as it can until the file is gone;
//                               prints "rewrote N refused M (E)" at the end.
//   fm_file_agent scan PATH     as a virus scanner does: opens PATH as soon as it holds
//                               the whole image and its writer has closed it, sharing
//                               reading and writing but not deletion, prints "holding",
//                               and lets go when a line or the end of input comes,
//                               printing "released".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "unique_any.h"

namespace {

using qdx::win::unique_hfile;

constexpr DWORD TamperOffset = 3 * 512;
constexpr DWORD TamperLength = 16;

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool isFile(const wchar_t* path) {
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Inverts the bytes in place; true when the write went through whole.
bool tamperOnce(const wchar_t* path, DWORD& error) {
    // Sharing delete as well: the agent itself must never be why the file stays.
    unique_hfile file(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = ::GetLastError();
        return false;
    }
    unsigned char bytes[TamperLength];
    DWORD got = 0;
    if (::SetFilePointer(file.get(), TamperOffset, nullptr, FILE_BEGIN) != TamperOffset ||
        !::ReadFile(file.get(), bytes, TamperLength, &got, nullptr) || got != TamperLength) {
        error = ::GetLastError();
        return false;
    }
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(~b);
    }
    DWORD written = 0;
    if (::SetFilePointer(file.get(), TamperOffset, nullptr, FILE_BEGIN) != TamperOffset ||
        !::WriteFile(file.get(), bytes, TamperLength, &written, nullptr) ||
        written != TamperLength) {
        error = ::GetLastError();
        return false;
    }
    return true;
}

int tamper(const wchar_t* path) {
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::seconds(60);
    say("watching");
    while (!isFile(path)) {
        if (clock::now() > end) {
            say("never saw the file");
            return 0;
        }
        ::Sleep(0);
    }
    unsigned tampered = 0, refused = 0;
    DWORD firstError = 0;
    while (isFile(path) && clock::now() < end) {
        DWORD error = 0;
        if (tamperOnce(path, error)) {
            ++tampered;
        } else {
            ++refused;
            if (firstError == 0) {
                firstError = error;
            }
        }
        ::Sleep(0);
    }
    say("rewrote " + std::to_string(tampered) + " refused " + std::to_string(refused) + " (" +
        std::to_string(firstError) + ")");
    return 0;
}

// The image's size: the file is whole once its writer has closed it at that length.
constexpr LONGLONG WholeImageSize = 8192;

int scan(const wchar_t* path) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    say("watching");
    unique_hfile file;
    while (!file) {
        if (std::chrono::steady_clock::now() > end) {
            say("never saw the file");
            return 1;
        }
        unique_hfile candidate(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                             nullptr));
        LARGE_INTEGER size{};
        if (candidate && ::GetFileSizeEx(candidate.get(), &size) &&
            size.QuadPart == WholeImageSize) {
            file = std::move(candidate);
        } else {
            ::Sleep(0);
        }
    }
    say("holding");
    char buffer[64];
    DWORD got = 0;
    ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr);
    file.reset();
    say("released");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"tamper") {
        return tamper(argv[2]);
    }
    if (argc == 3 && std::wstring(argv[1]) == L"scan") {
        return scan(argv[2]);
    }
    std::fputs("usage: fm_file_agent tamper|scan PATH\n", stderr);
    return 2;
}
