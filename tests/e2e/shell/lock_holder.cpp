// Holds the name "Quillodex" the way another program would: as the adaptor's main
// application does (a mutex), as a main application running as another user would
// (a mutex no other process may open), or as an object of another kind (an event).
// Prints "ready" once it holds it, then waits until its standard input ends.
//   qdx_lock_holder mutex|denying|event
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <sddl.h>

#include "unique_any.h"

int main(int argc, char** argv) {
    const char* kind = argc == 2 ? argv[1] : "";
    if (std::strcmp(kind, "mutex") != 0 && std::strcmp(kind, "denying") != 0 &&
        std::strcmp(kind, "event") != 0) {
        std::fprintf(stderr, "usage: qdx_lock_holder mutex|denying|event\n");
        return 2;
    }
    SECURITY_ATTRIBUTES denyAll{sizeof(denyAll), nullptr, FALSE};
    if (std::strcmp(kind, "denying") == 0 &&
        !::ConvertStringSecurityDescriptorToSecurityDescriptorA(
            "D:(D;;GA;;;WD)", SDDL_REVISION_1, &denyAll.lpSecurityDescriptor, nullptr)) {
        std::printf("failed %lu\n", ::GetLastError());
        return 1;
    }
    const qdx::win::unique_hlocal descriptor(denyAll.lpSecurityDescriptor);
    const qdx::win::unique_handle name(
        std::strcmp(kind, "event") == 0
            ? ::CreateEventA(nullptr, TRUE, FALSE, "Quillodex")
            : ::CreateMutexA(denyAll.lpSecurityDescriptor ? &denyAll : nullptr, FALSE,
                             "Quillodex"));
    if (!name || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        std::printf("failed %lu\n", ::GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
