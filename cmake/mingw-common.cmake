# Shared by the two mingw-w64 toolchain files. The posix thread model is the one
# GoogleTest needs; everything is linked statically so the .exe needs no DLL
# beyond Windows' own.
set(CMAKE_C_COMPILER ${QDX_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QDX_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QDX_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QDX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The .exe carries its C++ runtime: keep only what is used (the presets also build
# Release for size).
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-Wl,--gc-sections -s")
