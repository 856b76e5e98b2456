#pragma once
// Marks of the start-up's phases for the start-up benchmark's traced copy of the
// program (built with QDX_STARTUP_TRACE); nothing at all in the shipped program.
#ifdef QDX_STARTUP_TRACE
#include <windows.h>

#include <cstdio>
#endif

namespace qdx::app {

#ifdef QDX_STARTUP_TRACE
// "PHASE name counter" on standard output: the performance counter is the same in
// every process of the machine, so the benchmark can set it against its own.
inline void startupPhase(const char* name) {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    char line[80];
    const int length = std::snprintf(line, sizeof line, "PHASE %s %lld\n", name,
                                     static_cast<long long>(now.QuadPart));
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written,
                nullptr);
}
#else
inline void startupPhase(const char*) {}
#endif

} // namespace qdx::app
