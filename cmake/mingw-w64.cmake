# Cross-build for Windows with Debian's mingw-w64 (the POSIX thread model, for
# std::thread and std::mutex):
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# BLADERUN_MINGW_ARCH=i686 picks the 32-bit compilers.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT BLADERUN_MINGW_ARCH)
  set(BLADERUN_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${BLADERUN_MINGW_ARCH})
set(triple ${BLADERUN_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages of the build machine (CLI11) serve both targets.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# The programs carry the compiler's runtime, so that they run from a folder
# without its DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc")
