# The shell's menu, dialog and icon resources, compiled into every program.
set(QN_DEMO_SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/resources/shell_resources.cpp)

# A picture of the screen or of one window, as PNG: the run script keeps one
# of a run shown on a display nobody looks at.
add_executable(qn_screenshot ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/qn_screenshot.cpp)
target_include_directories(qn_screenshot PRIVATE ${FREEIMAGE_INCLUDE_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(qn_screenshot PRIVATE X11::X11 ${FREEIMAGE_LIBRARY})
