// Loads each library named on the command line by its bare name, with the default
// search (its own folder first), as a program without the system-only search would.
// Prints "loaded" once all are loaded.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        if (::LoadLibraryW(argv[i]) == nullptr) {
            std::printf("failed %lu\n", ::GetLastError());
            return 1;
        }
    }
    std::printf("loaded\n");
    return 0;
}
