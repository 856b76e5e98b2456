// A DLL planted beside a copy of the program under the name of a library the program
// imports or loads. Loading it at all leaves "<its own path>.loaded" behind.
#include <windows.h>

#include "unique_any.h"

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Kernel32 only: the C++ runtime may not be there yet.
        wchar_t marker[MAX_PATH + 8];
        const DWORD length = ::GetModuleFileNameW(module, marker, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            ::lstrcatW(marker, L".loaded");
            // Header-only owner: nothing of the C++ runtime runs.
            const qdx::win::unique_hfile file(::CreateFileW(
                marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        }
    }
    return TRUE;
}
