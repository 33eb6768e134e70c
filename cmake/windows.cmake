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

# QN_FREEIMAGE_PREFIX: the prefix printed by scripts/windows-thirdparty/build-freeimage.sh.
# Its freeimage-windows.cmake sets FREEIMAGE_INCLUDE_DIR and FREEIMAGE_LIBRARY
# (FreeImage and its codecs, static, in link order) as on Linux.
set(QN_FREEIMAGE_PREFIX "" CACHE PATH "Cross-built FreeImage prefix")
set(QN_HAVE_FREEIMAGE OFF)
if(QN_FREEIMAGE_PREFIX)
  if(NOT EXISTS ${QN_FREEIMAGE_PREFIX}/freeimage-windows.cmake)
    message(FATAL_ERROR "${QN_FREEIMAGE_PREFIX} holds no FreeImage build (run scripts/windows-thirdparty/build-freeimage.sh)")
  endif()
  include(${QN_FREEIMAGE_PREFIX}/freeimage-windows.cmake)
  # FreeImage is static here: whatever includes FreeImage.h must know.
  add_compile_definitions(${FREEIMAGE_COMPILE_DEFINITIONS})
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
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  # Listing a program's tests means running it, under Wine here: do it when
  # CTest runs rather than at build time, and give Wine's first start in a
  # session (and a busy machine) time.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  include(GoogleTest)
  function(gtest_discover_tests target)
    _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
  endfunction()
endmacro()
