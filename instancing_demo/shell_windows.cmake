# The shell's menu, dialog and icons as a resource script. The icons are
# drawn by make_icons at build time (run through the cross-compiling
# emulator) and written by FreeImage's ICO plug-in into QN_DEMO_ICON_DIR,
# where windres finds them.
if(NOT QN_HAVE_FREEIMAGE)
  message(FATAL_ERROR "The demo's icons are written through FreeImage: set QN_FREEIMAGE_PREFIX "
                      "(scripts/build-windows.sh does)")
endif()
set(QN_DEMO_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
add_executable(instancing_demo_make_icons ${CMAKE_CURRENT_SOURCE_DIR}/resources/make_icons.cpp)
target_include_directories(instancing_demo_make_icons PRIVATE ${FREEIMAGE_INCLUDE_DIR})
target_link_libraries(instancing_demo_make_icons PRIVATE ${FREEIMAGE_LIBRARY})
set(QN_DEMO_ICONS ${QN_DEMO_ICON_DIR}/demo_107.ico ${QN_DEMO_ICON_DIR}/demo_108.ico)
if(QN_WINDOWS_TOOLS_DIR)
  set(_make_icons ${CMAKE_CROSSCOMPILING_EMULATOR} ${QN_WINDOWS_TOOLS_DIR}/instancing_demo_make_icons.exe)
else()
  set(_make_icons instancing_demo_make_icons)
endif()
add_custom_command(
  OUTPUT ${QN_DEMO_ICONS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QN_DEMO_ICON_DIR}
  COMMAND ${_make_icons} ${QN_DEMO_ICON_DIR}
  DEPENDS instancing_demo_make_icons
  COMMENT "Drawing the demo's icons"
  VERBATIM)
add_custom_target(instancing_demo_icons DEPENDS ${QN_DEMO_ICONS})

set(QN_DEMO_SHELL_RC ${CMAKE_CURRENT_SOURCE_DIR}/resources/instancing_demo.rc)
set_source_files_properties(${QN_DEMO_SHELL_RC} PROPERTIES OBJECT_DEPENDS "${QN_DEMO_ICONS}")
set(QN_DEMO_SHELL_SOURCES ${QN_DEMO_SHELL_RC})
