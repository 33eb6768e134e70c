# Every test runs with a private fontconfig configuration that sees only the
# fonts the project installs, so that font tests give the same answer on any
# machine, whatever else it has installed. CTest includes the generated
# script before it starts any test; the environment it sets is inherited by
# every test process (and by the programs the tests start).
set(QN_SYSTEM_FONTS_CONF /etc/fonts/fonts.conf)
set(QN_TEST_FONT_DIR /usr/share/fonts/truetype/dejavu)
# fontconfig applies the globs to the directories it walks as well: the
# directories down to the fonts must be accepted too.
set(QN_TEST_FONT_GLOBS "")
set(path "")
string(REPLACE "/" ";" parts "${QN_TEST_FONT_DIR}")
foreach(part ${parts})
  if(part)
    string(APPEND path "/${part}")
    string(APPEND QN_TEST_FONT_GLOBS "      <glob>${path}</glob>\n")
  endif()
endforeach()
foreach(face DejaVuSans DejaVuSans-Bold DejaVuSansMono DejaVuSansMono-Bold DejaVuSerif DejaVuSerif-Bold)
  string(APPEND QN_TEST_FONT_GLOBS "      <glob>${QN_TEST_FONT_DIR}/${face}.ttf</glob>\n")
endforeach()
set(QN_TEST_FONTS_CONF ${CMAKE_BINARY_DIR}/test_fonts.conf)
configure_file(${CMAKE_CURRENT_LIST_DIR}/test_fonts.conf.in ${QN_TEST_FONTS_CONF} @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/test_environment.cmake
     "set(ENV{FONTCONFIG_FILE} \"${QN_TEST_FONTS_CONF}\")\n")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_BINARY_DIR}/test_environment.cmake)
