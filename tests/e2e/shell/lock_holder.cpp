// Holds the name "Quillodex" the way another program would: as the adaptor's main
// application does (a mutex), or as an object of another kind (an event). Prints
// "ready" once it holds it, then waits until its standard input ends.
//   qdx_lock_holder mutex|event
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "mutex") != 0 && std::strcmp(argv[1], "event") != 0)) {
        std::fprintf(stderr, "usage: qdx_lock_holder mutex|event\n");
        return 2;
    }
    const bool mutex = std::strcmp(argv[1], "mutex") == 0;
    const HANDLE name = mutex ? ::CreateMutexA(nullptr, FALSE, "Quillodex")
                              : ::CreateEventA(nullptr, TRUE, FALSE, "Quillodex");
    if (name == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        std::printf("failed %lu\n", ::GetLastError());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    ::CloseHandle(name);
    return 0;
}
