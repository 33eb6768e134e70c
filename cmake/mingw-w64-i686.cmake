# Windows i686 (PE32), the 32-bit platform the system was first made for.
set(QN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
