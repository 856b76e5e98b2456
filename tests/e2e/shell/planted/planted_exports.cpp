// The functions a program would look for in the genuine libraries, so that a program
// importing them statically still loads the planted copy and runs its DllMain. No
// Windows header here: it declares these names as imports.
#include <cstdint>

#define PLANTED extern "C" __declspec(dllexport)

// comctl32
PLANTED int __stdcall InitCommonControlsEx(const void*) {
    return 1;
}
PLANTED void __stdcall InitCommonControls() {}

// msimg32
PLANTED int __stdcall TransparentBlt(void*, int, int, int, int, void*, int, int, int, int,
                                     unsigned) {
    return 0;
}

// setupapi: no device information at all
PLANTED void* __stdcall SetupDiGetClassDevsA(const void*, const char*, void*, unsigned long) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
}
PLANTED int __stdcall SetupDiEnumDeviceInterfaces(void*, void*, const void*, unsigned long, void*) {
    return 0;
}
PLANTED int __stdcall SetupDiGetDeviceInterfaceDetailA(void*, void*, void*, unsigned long,
                                                       unsigned long*, void*) {
    return 0;
}
PLANTED int __stdcall SetupDiDestroyDeviceInfoList(void*) {
    return 1;
}
