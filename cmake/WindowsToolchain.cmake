# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads):
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/WindowsToolchain.cmake
# The runtime is linked statically (libgcc, libstdc++, winpthread), so the
# programs and plug-ins import system DLLs only. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSARAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSARAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARAN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSARAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The framework's CMake package is Debian's (the same 7.0.5 as the Linux build);
# its host tool juceaide runs on this machine.
set(JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "")
# The static zlib, not the import library of zlib1.dll.
set(ZLIB_INCLUDE_DIR /usr/${TESSARAN_MINGW_TRIPLE}/include CACHE PATH "")
set(ZLIB_LIBRARY /usr/${TESSARAN_MINGW_TRIPLE}/lib/libz.a CACHE FILEPATH "")

# ctest and gtest_discover_tests run the test programs through Wine
# (scripts/wine-env.sh gives every run a private prefix).
find_program(TESSARAN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TESSARAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARAN_WINE})
endif()
