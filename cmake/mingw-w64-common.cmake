# Cross-compiling for Windows with Debian's MinGW-w64, posix thread variant
# (std::thread and std::mutex need it), for QN_MINGW_ARCH (set by the
# toolchain file that includes this one). The runtime is linked statically so
# that the programs need no MinGW DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QN_MINGW_ARCH})

set(QN_MINGW_TRIPLET ${QN_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${QN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
