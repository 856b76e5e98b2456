#include "log_file.h"

#include <vector>

#include "system_library.h"
#include "texts.h"

namespace qdx::vcl {

namespace {

qdx::UtcTime utcNow() {
    SYSTEMTIME now{};
    ::GetSystemTime(&now);
    return {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds};
}

std::wstring wideFromUtf8(const std::string& text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

std::vector<std::string> logNamesIn(const std::wstring& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const qdx::win::unique_hfind find(
        ::FindFirstFileW((folder + L"\\upgrade-*.log").c_str(), &found));
    if (!find) {
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(utf8FromWide(found.cFileName));
        }
    } while (::FindNextFileW(find.get(), &found));
    return names;
}

} // namespace

std::string utf8FromWide(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

std::string utf8FromAnsi(const char* text) {
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    return utf8FromWide(wide.c_str());
}

std::wstring supportLogFolder() {
    // Asked of the user's profile, not of the environment, which whoever started this
    // elevated program could have set. Bound at run time: the program imports no shell.
    constexpr GUID LocalAppData = {
        0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
    using GetKnownFolderPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
    const qdx::win::unique_hmodule shell(qdx::win::loadSystemLibrary(L"shell32.dll"));
    const auto getPath =
        shell ? qdx::win::procAddress<GetKnownFolderPath>(shell.get(), "SHGetKnownFolderPath")
              : nullptr;
    if (getPath == nullptr) {
        return {};
    }
    qdx::win::unique_cotaskmem_string base;
    if (FAILED(getPath(LocalAppData, 0, nullptr, base.put())) || !base) {
        return {};
    }
    // The folder is named after the application.
    return std::wstring(base.get()) + L"\\" + wideFromUtf8(qdx::ApplicationTitle);
}

void FileLog::writeLine(std::string_view text) {
    if (!file_) {
        return;
    }
    const std::string line = qdx::formatLogLine(utcNow(), text);
    DWORD written = 0;
    // One write per line: a process ended after it leaves the line whole. A disk
    // that is full loses the line, nothing else.
    ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::unique_ptr<qdx::LogSink> openSupportLog(const std::wstring& folder) {
    if (folder.empty()) {
        return std::make_unique<qdx::NoLog>();
    }
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::string name = qdx::logFileName(utcNow(), ::GetCurrentProcessId());
    // Not written through: a line is the system's once WriteFile returns, and stays in
    // the file when the process is ended; only a power loss could take it. Written
    // through, every line would wait on the disk between two transfers of the writing.
    qdx::win::unique_hfile file(::CreateFileW((folder + L"\\" + wideFromUtf8(name)).c_str(),
                                              GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return std::make_unique<qdx::NoLog>();
    }
    for (const std::string& old : qdx::logsToDelete(logNamesIn(folder), qdx::KeptLogCount)) {
        ::DeleteFileW((folder + L"\\" + wideFromUtf8(old)).c_str());
    }
    return std::make_unique<FileLog>(std::move(file));
}

} // namespace qdx::vcl
