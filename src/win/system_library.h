// Libraries that are not KnownDLLs are loaded from the system directory alone: an
// elevated program started from a Downloads folder must never run a DLL that happens
// to lie beside it.
#pragma once

#include <windows.h>

namespace qdx::win {

// GetProcAddress returns a generic function pointer; the cast through void(*)()
// is the documented way to reach the real signature without a cast warning.
template <typename Fn> Fn procAddress(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// Takes the program's own folder and the current directory out of the search for
// every later load. Bound at run time: Windows 7 has it only with KB2533623.
inline bool restrictDllSearchToSystem() {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll"); // a KnownDLL, always loaded
    const auto setDefault = procAddress<BOOL(WINAPI*)(DWORD)>(kernel, "SetDefaultDllDirectories");
    return setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

// `name` is a bare file name such as L"setupapi.dll".
inline HMODULE loadSystemLibrary(const wchar_t* name) {
    const HMODULE module = ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr || ::GetLastError() != ERROR_INVALID_PARAMETER) {
        return module;
    }
    // A system without the search flags: the full path in the system directory.
    wchar_t path[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + 1 + static_cast<UINT>(::lstrlenW(name)) >= MAX_PATH) {
        return nullptr;
    }
    path[length] = L'\\';
    ::lstrcpyW(path + length + 1, name);
    return ::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace qdx::win
