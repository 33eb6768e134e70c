# What a Windows build needs beyond the common settings: the system's GL
# import libraries, FreeImage from the cross-built cache, GoogleTest built
# from Debian's sources with the cross-compiler, and the tests run through
# Wine (CMAKE_CROSSCOMPILING_EMULATOR, set by scripts/build-windows.sh).

enable_language(RC)
# M_PI and friends, which glibc offers in strict C++ too.
add_compile_definitions(_USE_MATH_DEFINES)
# The C99 printf family (%zu, %lld) rather than the old system runtime's.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)
find_package(OpenGL REQUIRED)  # opengl32 and glu32, as OpenGL::GL and OpenGL::GLU
set(QN_WIN32_SYSTEM_LIBRARIES opengl32 glu32 gdi32 user32 advapi32)

# QN_FREEIMAGE_PREFIX: the prefix printed by scripts/windows/build-freeimage.sh,
# holding include/FreeImage.h and the static libraries in link order.
set(QN_FREEIMAGE_PREFIX "" CACHE PATH "Cross-built FreeImage prefix")
set(QN_FREEIMAGE_DEFINITIONS "FREEIMAGE_LIB" CACHE STRING "Definitions for code that includes FreeImage.h")
set(QN_FREEIMAGE_LINK_ORDER "freeimage;tiff;png;jpeg;z" CACHE STRING
    "FreeImage's static library and the codecs under it, in link order")
set(QN_HAVE_FREEIMAGE OFF)
if(QN_FREEIMAGE_PREFIX)
  find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h PATHS ${QN_FREEIMAGE_PREFIX}/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(FREEIMAGE_LIBRARY)
  foreach(name IN LISTS QN_FREEIMAGE_LINK_ORDER)
    find_library(_qn_lib_${name} NAMES ${name} lib${name}.a PATHS ${QN_FREEIMAGE_PREFIX}/lib NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
    if(NOT _qn_lib_${name})
      message(FATAL_ERROR "lib${name}.a not found under ${QN_FREEIMAGE_PREFIX}/lib")
    endif()
    list(APPEND FREEIMAGE_LIBRARY ${_qn_lib_${name}})
  endforeach()
  # FreeImage is static here: its users must say so before including it.
  add_compile_definitions(${QN_FREEIMAGE_DEFINITIONS})
  set(QN_HAVE_FREEIMAGE ON)
else()
  message(WARNING "QN_FREEIMAGE_PREFIX not set: the image-loader plug-in and the data textures are left out")
endif()

# The 32-bit programs cannot run on the machines that build them (see the
# README): a 32-bit build runs the 64-bit build's generators, found here, to
# draw its icons and data textures, which are the same for both.
set(QN_WINDOWS_TOOLS_DIR "" CACHE PATH "bin folder of a Windows build whose generators this build runs")

# GoogleTest from Debian's sources, built with the cross-compiler.
macro(qn_windows_gtest)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  # Listing a program's tests means running it, under Wine here: do it when
  # CTest runs rather than at build time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endmacro()
