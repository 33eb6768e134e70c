# Writes each GLSL program of the demo as the one complete text the driver
# compiles: every line `#include "file"` is replaced by that file (looked up
# beside the program), so that a part several programs share, such as the
# instance transform, is written once in resources/ and still reaches every
# program whole. The texts land in OUTPUT_DIR under the program's own file
# name; both resource compilers (embed_resources.cmake on Linux, windres on
# Windows) take them from there, and a driver's compile log counts lines of
# these texts.
#   cmake -DSOURCE_DIR=<dir> -DOUTPUT_DIR=<dir> "-DPROGRAMS=<file>;<file>..." -P assemble_glsl.cmake
#
# A part may not include another part: one level keeps each text easy to
# read back from the parts. A missing part or a nested include stops the
# build with the file and the line at fault.
if(NOT SOURCE_DIR OR NOT OUTPUT_DIR OR NOT PROGRAMS)
  message(FATAL_ERROR "assemble_glsl: SOURCE_DIR, OUTPUT_DIR and PROGRAMS are required")
endif()

set(_include_line "#[ \t]*include[ \t]*\"[^\"\n]*\"[^\n]*")

function(_read_part program line out)
  if(NOT line MATCHES "^#[ \t]*include[ \t]*\"([^\"\n]+)\"[ \t\r]*$")
    message(FATAL_ERROR "assemble_glsl: ${program}: malformed line \"${line}\" (expected #include \"file\")")
  endif()
  set(part "${CMAKE_MATCH_1}")
  if(NOT EXISTS "${SOURCE_DIR}/${part}" OR IS_DIRECTORY "${SOURCE_DIR}/${part}")
    message(FATAL_ERROR "assemble_glsl: ${program} includes \"${part}\", which is not in ${SOURCE_DIR}")
  endif()
  file(READ "${SOURCE_DIR}/${part}" text)
  if(text MATCHES "(^|\n)[ \t]*#[ \t]*include")
    message(FATAL_ERROR "assemble_glsl: ${part} (included by ${program}) includes another file; only programs may include")
  endif()
  # The include line's own line end follows the part.
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${SOURCE_DIR}/${program}")
    message(FATAL_ERROR "assemble_glsl: ${SOURCE_DIR}/${program} not found")
  endif()
  file(READ "${SOURCE_DIR}/${program}" text)
  # Directives must start their line; anything else that mentions #include
  # (a comment, say) is left alone.
  string(REGEX MATCHALL "(^|\n)[ \t]*${_include_line}" lines "${text}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" directive)
    _read_part("${program}" "${directive}" part)
    string(FIND "${text}" "${line}" at)
    string(LENGTH "${line}" length)
    string(SUBSTRING "${text}" 0 ${at} before)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${text}" ${after} -1 rest)
    # Keep the line break that led into the directive.
    if(line MATCHES "^\n")
      set(part "\n${part}")
    endif()
    set(text "${before}${part}${rest}")
  endforeach()

  # Rewrite only on change so that dependent objects are not rebuilt needlessly.
  set(output "${OUTPUT_DIR}/${program}")
  if(EXISTS "${output}")
    file(READ "${output}" previous)
    if(previous STREQUAL text)
      continue()
    endif()
  endif()
  file(WRITE "${output}" "${text}")
endforeach()
