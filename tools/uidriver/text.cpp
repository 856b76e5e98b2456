// Text: UTF-8 and UTF-16, and paths between Wine and Unix.
#include "uidrive_internal.h"

#include <algorithm>

namespace qdx::uidrive {

// --- text ----------------------------------------------------------------------------

std::string toUtf8(std::wstring_view text) {
    // The API treats a length of zero as an error, so empty text returns before the call.
    if (text.empty()) {
        return {};
    }
    // This call only measures: a single U+20AC gives n = 3. No terminator is counted because the
    // length is passed explicitly.
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                              nullptr, nullptr);
    }
    return out;
}

std::wstring fromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measurement returns 0, and the result is then an empty string, the same as for
    // empty input.
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n);
    }
    return out;
}

// --- paths and screenshots ------------------------------------------------------------------

std::wstring winePathFromUnix(std::string_view unixPath) {
    // Expects an absolute path, and Wine's usual Z: drive standing for the Unix root: /tmp/a.png
    // becomes Z:\tmp\a.png.
    std::wstring path = L"Z:" + fromUtf8(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::optional<std::string> unixPathFromWindows(std::wstring_view windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto toUnix = kernel ? reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
                               ::GetProcAddress(kernel, "wine_get_unix_file_name")))
                         : nullptr;
    // The function is an export of Wine's own kernel32; on Windows itself the answer is nullopt.
    if (!toUnix) {
        return std::nullopt;
    }
    // A view need not end in a zero, which the function expects, hence the copy.
    const std::wstring path(windowsPath);
    char* converted = toUnix(path.c_str());
    if (!converted) {
        return std::nullopt;
    }
    std::string result(converted);
    ::HeapFree(::GetProcessHeap(), 0, converted);
    return result;
}

} // namespace qdx::uidrive
