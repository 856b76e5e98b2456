/*
 * Lists, reads and deletes the log files in the application's folder below LOCALAPPDATA. A
 * process's log is found by the id at the end of its name, and the choice among several relies on
 * the sorted order of the listing.
 */
#include "support_logs.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "program_texts.h"
#include "unique_any.h"

namespace qdx::e2e {

std::wstring localAppData() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", path, MAX_PATH);
    // An unset variable gives length 0, and a value that does not fit gives the size needed, which
    // is at least MAX_PATH. Both end as an empty string.
    return length > 0 && length < MAX_PATH ? std::wstring(path) : std::wstring();
}

std::wstring supportLogFolder() {
    return localAppData() + L"\\" + kApplicationTitle;
}

std::vector<std::wstring> supportLogNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const qdx::win::unique_hfind find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find) {
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileW(find.get(), &found));
    // FindNextFileW promises no order, and supportLogOf() depends on this one.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> supportLogNames() {
    return supportLogNames(supportLogFolder());
}

void removeLogFolder(const std::wstring& folder) {
    for (const std::wstring& name : supportLogNames(folder)) {
        ::DeleteFileW((folder + L"\\" + name).c_str());
    }
    ::RemoveDirectoryW(folder.c_str());
}

std::string supportLogOf(DWORD pid) {
    // Process ids come back: of the logs with this one, the newest is this start's.
    const std::wstring tail = L"-p" + std::to_wstring(pid) + L".log";
    const std::vector<std::wstring> names = supportLogNames();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        const std::wstring& name = *it;
        // The "-p" in the tail keeps process 23 from matching a log that ends in "-p123.log".
        if (name.size() > tail.size() && name.ends_with(tail)) {
            std::ifstream in((supportLogFolder() + L"\\" + name).c_str(), std::ios::binary);
            std::stringstream all;
            all << in.rdbuf();
            return all.str();
        }
    }
    return {};
}

int runsEndedIn(DWORD pid) {
    const std::string log = supportLogOf(pid);
    // The text counts only where "Z " stands directly before it, not wherever the words appear.
    const std::string line = std::string("Z ") + kRunEndedLine;
    int count = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace qdx::e2e
