# Windows x86_64 (PE32+), what Windows users run today.
set(QN_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
