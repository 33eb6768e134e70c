# The shell's resources on Linux, compiled into every program: the menu and
# the About dialog as tables written from the resource script the Windows
# programs are built with, and the icons, which the program draws at start-up
# (shell_resources.cpp).
qn_platform_resource_tables(${CMAKE_CURRENT_SOURCE_DIR}/resources/instancing_demo.rc _shell_tables)
add_library(instancing_demo_shell OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/resources/shell_resources.cpp ${_shell_tables})
target_include_directories(instancing_demo_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/resources)
target_link_libraries(instancing_demo_shell PRIVATE instancing_demo_logic)
set(QN_DEMO_SHELL_SOURCES $<TARGET_OBJECTS:instancing_demo_shell>)

# A picture of the screen or of one window, as PNG: the run script keeps one
# of a run shown on a display nobody looks at; the end-to-end driver saves its
# pictures with the same code.
add_library(qn_screen_png STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/screen_png.cpp)
target_include_directories(qn_screen_png PRIVATE ${FREEIMAGE_INCLUDE_DIR})
target_include_directories(qn_screen_png INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
target_link_libraries(qn_screen_png PUBLIC X11::X11 PRIVATE ${FREEIMAGE_LIBRARY})
add_executable(qn_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/qn_screenshot.cpp)
target_include_directories(qn_screenshot PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(qn_screenshot PRIVATE qn_screen_png)
